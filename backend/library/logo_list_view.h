#pragma once

// What the logo list adds to a plain QListWidget: the active logo (the current item) framed and
// check-marked, and a "Remove" command on the Delete key and in the context menu.

#include <QObject>
#include <QStyledItemDelegate>

#include <functional>

class QListWidget;
class QMenu;

// Paints the list's current item with a frame and a check mark over its thumbnail, and a small
// half-dark, half-light disc at the top left of a logo that has variants (its item's
// VARIANTS_ROLE is true).
class ActiveLogoDelegate : public QStyledItemDelegate
{
public:
    static constexpr int VARIANTS_ROLE = Qt::UserRole + 1;
    // The colour of the frame and of the check mark's disc.
    static QColor mark_color();
    // The frame's width in pixels.
    static constexpr int FRAME_WIDTH = 3;

    explicit ActiveLogoDelegate(QListWidget *list);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QListWidget *list;
};

// The Delete key on the list, and a context menu on an item, call `remove` with the current row
// (a right-click makes the item under the cursor current first).
class LogoListMenu : public QObject
{
    Q_OBJECT
public:
    LogoListMenu(QListWidget *list, std::function<void(int row)> remove);
    // The context menu, made once; shown by a right-click on an item.
    [[nodiscard]] QMenu *menu() const { return menu_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_menu(const QPoint &pos);

    QListWidget *list;
    std::function<void(int row)> remove;
    QMenu *menu_ = nullptr;
};

/*
 * Draws the logo list's marks and wires its Remove command. The delegate paints each item
 * normally, then adds a split disc on logos marked with variants and a frame with a check mark on
 * the list's current item. LogoListMenu routes the Delete key, Backspace and the context menu's
 * Remove to the `remove` callback with the current row. The list's current index therefore decides
 * both what is framed and what a removal takes out.
 */
#include "library/logo_list_view.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// Delete as the platform defines it, plus Backspace, since some keyboards have no separate Delete
// key.
bool is_remove_key(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace;
}

} // namespace

QColor ActiveLogoDelegate::mark_color()
{
    return QColor(0xFF, 0x8C, 0x00);
}

ActiveLogoDelegate::ActiveLogoDelegate(QListWidget *list) : QStyledItemDelegate(list), list(list)
{
    // A thumbnail that arrives changes its item's size, and the view repaints only the item's new
    // rectangle: the frame drawn around the old one would stay on screen. The list is small; it
    // is repainted whole.
    connect(list->model(), &QAbstractItemModel::dataChanged, list->viewport(),
            qOverload<>(&QWidget::update));
}

void ActiveLogoDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The pie starts at 12 o'clock and runs 180 degrees counterclockwise (Qt counts angles in
    // sixteenths of a degree), so the left half is light over a dark disc.
    if (index.data(VARIANTS_ROLE).toBool()) {
        const int side = 14;
        const QRectF disc(option.rect.left() + 4.5, option.rect.top() + 4.5, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(QColor(128, 128, 128), 1));
        painter->setBrush(QColor(24, 28, 60));
        painter->drawEllipse(disc);
        painter->setBrush(QColor(250, 250, 250));
        painter->drawPie(disc, 90 * 16, 180 * 16);
        painter->restore();
    }
    // Only the active logo gets the frame; with no current index nothing is framed.
    if (index != list->currentIndex())
        return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The stroke is centred on the path, so insetting by half the pen width keeps all 3 pixels of
    // it inside the item's rectangle.
    const QRectF frame = QRectF(option.rect)
                                 .adjusted(FRAME_WIDTH / 2.0, FRAME_WIDTH / 2.0, -FRAME_WIDTH / 2.0,
                                           -FRAME_WIDTH / 2.0);
    painter->setPen(QPen(mark_color(), FRAME_WIDTH));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(frame, 4, 4);

    // A check mark on a disc in the top right corner, inside the frame.
    const qreal side = qBound(12.0, option.rect.height() / 5.0, 22.0);
    const QRectF disc(frame.right() - side - 2, frame.top() + 2, side, side);
    painter->setPen(Qt::NoPen);
    painter->setBrush(mark_color());
    painter->drawEllipse(disc);
    QPainterPath tick;
    // The tick's points are fractions of the disc's side, so the mark scales with the disc.
    tick.moveTo(disc.left() + side * 0.25, disc.top() + side * 0.52);
    tick.lineTo(disc.left() + side * 0.43, disc.top() + side * 0.70);
    tick.lineTo(disc.left() + side * 0.76, disc.top() + side * 0.32);
    painter->setPen(
            QPen(Qt::white, qMax(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
    painter->restore();
}

LogoListMenu::LogoListMenu(QListWidget *list, std::function<void(int row)> remove)
    : QObject(list), list(list), remove(std::move(remove))
{
    menu_ = new QMenu(list);
    QAction *remove_action = menu_->addAction(QStringLiteral("Remove"));
    // The shortcut is shown next to Remove in the menu; on the list itself the key reaches
    // `remove` through the event filter.
    remove_action->setShortcut(QKeySequence::Delete);
    remove_action->setShortcutContext(Qt::WidgetShortcut);
    remove_action->setShortcutVisibleInContextMenu(true);
    connect(remove_action, &QAction::triggered, this,
            [this] { this->remove(this->list->currentRow()); });

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &LogoListMenu::show_menu);
    list->installEventFilter(this);
}

void LogoListMenu::show_menu(const QPoint &pos)
{
    const QModelIndex index = list->indexAt(pos);
    if (!index.isValid())
        return; // nothing under the cursor to remove
    // Making the clicked item current first means Remove acts on it, and it is framed as the
    // active logo.
    list->setCurrentRow(index.row());
    menu_->popup(list->viewport()->mapToGlobal(pos));
}

bool LogoListMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list) {
        // A window-wide Delete shortcut must not take the key while the list has the focus.
        if (event->type() == QEvent::ShortcutOverride
            && is_remove_key(static_cast<QKeyEvent *>(event))) {
            // Accepting the override makes Qt deliver the key as a KeyPress to the list instead of
            // firing a shortcut.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && is_remove_key(static_cast<QKeyEvent *>(event))) {
            // With no current row the key is still consumed, but nothing is removed.
            if (list->currentRow() >= 0)
                remove(list->currentRow());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

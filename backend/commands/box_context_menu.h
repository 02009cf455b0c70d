#pragma once

// The menu a right click on a placement box opens: the box commands (Assign Active Logo,
// Copy, Delete), acting on the box under the pointer. Later entries that act on one box are
// added with add_box_action, after a separator.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class BoxCommands;
class PlacementEditor;
class QWidget;
class QAction;
class QMenu;
class ResizableRectItem;

class BoxContextMenu : public QObject
{
    Q_OBJECT
public:
    // The menu is a child of `parent` (the window).
    BoxContextMenu(BoxCommands &commands, PlacementEditor &editor, QWidget *parent);
    ~BoxContextMenu() override;

    // Makes `box` the selection (if it was not part of it) and the target of the assignment,
    // then shows the menu at `global_pos` without waiting for the choice.
    void open_for(ResizableRectItem *box, const QPoint &global_pos);

    // An entry that acts on the box the menu was opened for (still on the canvas when it runs).
    QAction *add_box_action(const QString &text, std::function<void(ResizableRectItem &)> act);

    [[nodiscard]] QMenu *menu() const { return menu_; }
    // The box the menu was last opened for; no value once it has left the canvas.
    [[nodiscard]] ResizableRectItem *target() const;

    QAction *assign_action = nullptr;
    QAction *copy_action = nullptr;
    QAction *delete_action = nullptr;

private:
    void make_target(ResizableRectItem *box);

    BoxCommands &commands_;
    PlacementEditor &editor_;
    QMenu *menu_ = nullptr; // a child of the window
    ResizableRectItem *target_ = nullptr; // not owned; checked with is_live_box before use
    bool box_section_ = false;
};

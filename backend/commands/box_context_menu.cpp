#include "commands/box_context_menu.h"

#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"

#include <QAction>
#include <QGraphicsScene>
#include <QMenu>

BoxContextMenu::BoxContextMenu(BoxCommands &commands, PlacementEditor &editor, QWidget *parent)
    : QObject(&commands), commands_(commands), editor_(editor)
{
    menu_ = new QMenu(parent);
    menu_->setObjectName(QStringLiteral("box_context_menu"));
    assign_action = menu_->addAction(QStringLiteral("Assign Active Logo"));
    copy_action = menu_->addAction(QStringLiteral("Copy"));
    delete_action = menu_->addAction(QStringLiteral("Delete"));
    // The commands act on the selection and the last selected box: the box the menu was opened
    // for is made both again, in case the selection changed while the menu was open.
    const auto when_target = [this](std::function<void()> command) {
        return [this, command = std::move(command)] {
            if (ResizableRectItem *box = target()) {
                make_target(box);
                command();
            }
        };
    };
    connect(assign_action, &QAction::triggered, this,
            when_target([this] { commands_.assign_active_logo(); }));
    connect(copy_action, &QAction::triggered, this,
            when_target([this] { commands_.copy_selected_placements(); }));
    connect(delete_action, &QAction::triggered, this,
            when_target([this] { commands_.delete_selected(); }));
}

BoxContextMenu::~BoxContextMenu() = default;

ResizableRectItem *BoxContextMenu::target() const
{
    return editor_.is_live_box(target_) ? target_ : nullptr;
}

void BoxContextMenu::open_for(ResizableRectItem *box, const QPoint &global_pos)
{
    if (!editor_.is_live_box(box))
        return;
    target_ = box;
    make_target(box);
    menu_->popup(global_pos);
}

void BoxContextMenu::make_target(ResizableRectItem *box)
{
    if (!box->isSelected()) {
        editor_.scene()->clearSelection();
        box->setSelected(true);
    }
    // Among several selected boxes, the one under the pointer is the one a logo goes to.
    editor_.set_last_selected_item(box);
}

QAction *BoxContextMenu::add_box_action(const QString &text,
                                        std::function<void(ResizableRectItem &)> act)
{
    if (!box_section_) {
        menu_->addSeparator();
        box_section_ = true;
    }
    QAction *action = menu_->addAction(text);
    connect(action, &QAction::triggered, this, [this, act = std::move(act)] {
        if (ResizableRectItem *box = target())
            act(*box);
    });
    return action;
}

// Creating boxes (draw mode and the drawn rectangle), deleting the selected boxes, and keeping
// track of the box selected last, which the logo assignment commands act on.

#include "canvas/canvas_view.h"
#include "canvas/resizable_rect_item.h"
#include "shell/main_window.h"

#include <QGraphicsScene>
#include <QStatusBar>

void MainWindow::enable_draw_mode()
{
    if (current_image_path.isEmpty()) {
        show_info(QStringLiteral("Load and select a shirt image first."));
        return;
    }
    view->set_draw_mode(true);
    status->showMessage(QStringLiteral("Draw a rectangle for the logo placement."));
}

void MainWindow::add_placement_from_rect(const QRectF &rect)
{
    // Taken before the box exists, so that Undo removes it.
    push_undo_state(capture_state());
    add_placement_item(rect.center(), rect.size(), QString(), 0.0, next_slot_id(), true,
                       last_print_settings);
}

void MainWindow::delete_selected()
{
    // Removing an item changes the selection while we walk it, so walk a copy.
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    bool removed_any = false;
    for (QGraphicsItem *item : selected) {
        if (item->type() != ResizableRectItem::Type)
            continue;
        auto *box = static_cast<ResizableRectItem *>(item);
        if (box == last_selected_item)
            last_selected_item = nullptr;
        if (!removed_any) {
            // One snapshot for the whole deletion, taken while every doomed box is still there.
            push_undo_state(capture_state());
            removed_any = true;
        }
        scene->removeItem(box);
        delete box;
    }
    if (removed_any)
        status->showMessage(QStringLiteral("Deleted placement"));
}

void MainWindow::on_selection_changed()
{
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        if ((*it)->type() == ResizableRectItem::Type) {
            last_selected_item = static_cast<ResizableRectItem *>(*it);
            refresh_print_settings();
            return;
        }
    }
    // An empty selection (a click on the empty canvas) keeps the box selected last.
    refresh_print_settings();
}

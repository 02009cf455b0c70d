// The slots of the boxes on the canvas and their colours.

#include "canvas/resizable_rect_item.h"
#include "shell/main_window.h"

std::set<int> MainWindow::current_slot_ids() const
{
    std::set<int> ids;
    for (const ResizableRectItem *box : scene_boxes())
        ids.insert(box->slot_id);
    return ids;
}

int MainWindow::next_slot_id() const
{
    return next_slot_after(current_slot_ids());
}

QColor MainWindow::slot_color(int slot_id) const
{
    return slot_color_of(slot_id, slot_colors);
}

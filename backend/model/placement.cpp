#include "model/placement.h"

#include "canvas/resizable_rect_item.h"
#include "shell/main_window.h"

#include <QGraphicsScene>

#include <algorithm>

QColor slot_color_of(int slot_id, const QList<QColor> &colors)
{
    if (colors.isEmpty())
        return QColor();
    const int index = std::max(0, slot_id - 1) % static_cast<int>(colors.size());
    return colors.at(index);
}

int next_slot_after(const std::set<int> &slot_ids)
{
    return slot_ids.empty() ? 1 : *slot_ids.rbegin() + 1;
}

PlacementData clone_placement(const PlacementData &placement)
{
    PlacementData copy;
    copy.slot_id = placement.slot_id;
    copy.center = placement.center;
    copy.size = placement.size;
    copy.rotation = placement.rotation;
    // A detached string, so the copy shares not even Qt's implicitly shared buffer.
    copy.logo_path = QString(placement.logo_path.constData(), placement.logo_path.size());
    return copy;
}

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

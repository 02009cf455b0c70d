// Copying boxes from one product and pasting them onto another. Geometry travels as fractions of
// the canvas, so a box lands at the same relative place on an image of another size; the print
// settings travel as they are, the slot number as a suggestion and the logo not at all.

#include "canvas/resizable_rect_item.h"
#include "commands/copy_paste_rules.h"
#include "shell/main_window.h"

#include <QGraphicsScene>
#include <QStatusBar>

#include <algorithm>

// A null rectangle (both sides zero, as an empty scene gives) is tested first, so it reads as
// "Nothing to copy."; a rectangle with only one zero side, or a negative one, falls through to
// "Invalid canvas size."
std::optional<QString> copy_canvas_problem(const QRectF &canvas)
{
    if (canvas.isNull())
        return QStringLiteral("Nothing to copy.");
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return QStringLiteral("Invalid canvas size.");
    return std::nullopt;
}

// Each coordinate is divided by the matching canvas side: a centre of (400, 300) and a size of
// 200×150 on an 800×600 canvas become 0.5, 0.5, 0.25, 0.25. The logo path is left empty. The
// caller must rule out zero sides first, as copy_selected_placements does through
// copy_canvas_problem.
NormalizedPlacement normalize_placement(const PlacementData &placement, const QSizeF &canvas)
{
    return NormalizedPlacement { placement.slot_id,
                                 placement.center.x() / canvas.width(),
                                 placement.center.y() / canvas.height(),
                                 placement.size.width() / canvas.width(),
                                 placement.size.height() / canvas.height(),
                                 placement.rotation,
                                 QString(),
                                 placement.print };
}

PlacementData denormalize_placement(const NormalizedPlacement &record, const QSizeF &canvas)
{
    const QPointF center(record.center_x * canvas.width(), record.center_y * canvas.height());
    // Only the sides are clamped. A 0.01 width on a 500-pixel canvas gives 5 pixels, which is
    // raised to PASTE_MIN_SIDE, while the centre keeps its exact fraction.
    const QSizeF size(std::max(PASTE_MIN_SIDE, record.width * canvas.width()),
                      std::max(PASTE_MIN_SIDE, record.height * canvas.height()));
    return PlacementData { record.slot_id,  center,           size,
                           record.rotation, record.logo_path, record.print };
}

QList<int> pasted_slot_ids(const QList<int> &wanted, std::set<int> taken)
{
    // `taken` is a copy, so the caller's set is untouched while each chosen number is added to it.
    // With taken {1, 2}, a counter starting at 3 and wanted [1, 3, 1], the result is [3, 4, 5]:
    // the first record takes 3 away from the second.
    int counter = next_slot_after(taken);
    QList<int> result;
    result.reserve(wanted.size());
    for (const int slot : wanted) {
        int chosen = slot;
        if (taken.contains(slot)) {
            // The loop is needed because a freely kept wanted number can lie at or above the
            // counter. With taken {1}, a counter at 2 and wanted [3, 1, 1], the last record skips
            // 3 and gets 4.
            while (taken.contains(counter))
                ++counter;
            chosen = counter++;
        }
        taken.insert(chosen);
        result.append(chosen);
    }
    return result;
}

namespace {

QList<ResizableRectItem *> selected_boxes(const QGraphicsScene &scene)
{
    QList<ResizableRectItem *> boxes;
    const QList<QGraphicsItem *> selected = scene.selectedItems();
    for (QGraphicsItem *item : selected) {
        // Only placement boxes count; any other selected item on the scene is left out of the
        // copy.
        if (item->type() == ResizableRectItem::Type)
            boxes.append(static_cast<ResizableRectItem *>(item));
    }
    return boxes;
}

} // namespace

void MainWindow::copy_selected_placements()
{
    if (current_image_path.isEmpty()) {
        show_info(QStringLiteral("Load and select a shirt image first."));
        return;
    }
    const QList<ResizableRectItem *> boxes = selected_boxes(*scene);
    if (boxes.isEmpty()) {
        show_info(QStringLiteral("Select one or more placements to copy."));
        return;
    }
    // The fractions are taken against the scene rectangle, the same unit paste_placements
    // multiplies them back with.
    const QRectF canvas = scene->sceneRect();
    if (const std::optional<QString> problem = copy_canvas_problem(canvas)) {
        show_info(*problem);
        return;
    }

    // Built aside and swapped in whole: a refused copy above keeps the previous buffer.
    QList<NormalizedPlacement> copied;
    copied.reserve(boxes.size());
    for (const ResizableRectItem *box : boxes)
        copied.append(normalize_placement(placement_from_item(*box), canvas.size()));
    copy_buffer = std::move(copied);
    status->showMessage(QStringLiteral("Copied %1 placement(s)").arg(copy_buffer.size()));
}

void MainWindow::paste_placements()
{
    if (copy_buffer.isEmpty()) {
        show_info(QStringLiteral("Nothing to paste. Copy placements first."));
        return;
    }
    if (current_image_path.isEmpty()) {
        show_info(QStringLiteral("Load and select a shirt image first."));
        return;
    }
    // One undo state covers the whole paste and is taken before any box is added.
    push_undo_state(capture_state());

    const QSizeF canvas = scene->sceneRect().size();
    if (canvas.width() <= 0 || canvas.height() <= 0) {
        show_info(QStringLiteral("Invalid canvas size."));
        return;
    }

    QList<int> wanted;
    wanted.reserve(copy_buffer.size());
    for (const NormalizedPlacement &record : std::as_const(copy_buffer))
        wanted.append(record.slot_id);
    // slots.at(i) belongs to records.at(i), since both follow the buffer's order.
    const QList<int> slots = pasted_slot_ids(wanted, current_slot_ids());

    // The buffer is read from a copy: adding boxes runs selection handlers, and nothing they do
    // may change what this paste places.
    const QList<NormalizedPlacement> records = copy_buffer;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const PlacementData box = denormalize_placement(records.at(i), canvas);
        add_placement_item(box.center, box.size, box.logo_path, box.rotation, slots.at(i), true,
                           box.print);
    }
    status->showMessage(QStringLiteral("Pasted %1 placement(s)").arg(records.size()));
}

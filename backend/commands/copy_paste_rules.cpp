// Boxes to and from fractions of the canvas, and the slots a paste takes.

#include "commands/copy_paste_rules.h"

#include <algorithm>

std::optional<QString> copy_canvas_problem(const QRectF &canvas)
{
    if (canvas.isNull())
        return QStringLiteral("Nothing to copy.");
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return QStringLiteral("Invalid canvas size.");
    return std::nullopt;
}

NormalizedPlacement normalize_placement(const PlacementData &placement, const QSizeF &canvas)
{
    NormalizedPlacement record { placement.slot_id,
                                 placement.center.x() / canvas.width(),
                                 placement.center.y() / canvas.height(),
                                 placement.size.width() / canvas.width(),
                                 placement.size.height() / canvas.height(),
                                 placement.rotation,
                                 QString(),
                                 placement.print };
    // `pinned` records that the box had corners at all, even when none are stored below; the
    // variant travels with the box.
    record.pinned = placement.corners.has_value();
    record.variant = placement.variant;
    // Corners are stored, as fractions of the canvas, only when they no longer form the box's
    // rectangle. A pinned box still on its rectangle travels as the flag alone.
    if (placement.corners
        && !forms_rectangle(*placement.corners, placement.center, placement.size,
                            placement.rotation)) {
        Quad corners = *placement.corners;
        for (QPointF &p : corners)
            p = QPointF(p.x() / canvas.width(), p.y() / canvas.height());
        record.corners = corners;
    }
    return record;
}

PlacementData denormalize_placement(const NormalizedPlacement &record, const QSizeF &canvas)
{
    const QPointF center(record.center_x * canvas.width(), record.center_y * canvas.height());
    const QSizeF size(std::max(PASTE_MIN_SIDE, record.width * canvas.width()),
                      std::max(PASTE_MIN_SIDE, record.height * canvas.height()));
    PlacementData placement { record.slot_id,  center,           size,
                              record.rotation, record.logo_path, record.print };
    placement.variant = record.variant;
    // A pinned record first gets the pasted rectangle's corners. Stored corners replace them only
    // when, scaled back onto this canvas, they still make a convex quad; for example, fraction
    // (0.1, 0.2) on a 1000×500 canvas gives (100, 100).
    if (record.pinned) {
        // Still its rectangle: the pasted box's own.
        placement.corners = rectangle_corners(center, size, record.rotation);
        if (record.corners) {
            Quad corners = *record.corners;
            for (QPointF &p : corners)
                p = QPointF(p.x() * canvas.width(), p.y() * canvas.height());
            if (is_convex_quad(corners))
                placement.corners = corners;
        }
    }
    return placement;
}

QList<int> pasted_slot_ids(const QList<int> &wanted, std::set<int> taken)
{
    int counter = next_slot_after(taken);
    QList<int> result;
    result.reserve(wanted.size());
    for (const int slot : wanted) {
        int chosen = slot;
        // A wanted number that is already taken, including one taken by an earlier record of this
        // paste, is swapped for the counter's next free number.
        if (taken.contains(slot)) {
            while (taken.contains(counter))
                ++counter;
            chosen = counter++;
        }
        taken.insert(chosen);
        result.append(chosen);
    }
    return result;
}

PlacementData relative_to_garment(const PlacementData &box, const QRectF &from_garment,
                                  const QRectF &to_garment)
{
    PlacementData moved = box;
    // For example, a from-garment at (100, 50) sized 400×600 and a centre of (300, 200) give u 0.5
    // and v 0.25. Onto a garment at (0, 0) sized 200×300, the centre lands at (100, 75), and with
    // scale 0.5 an 80×40 box becomes 40×20. Both sides follow the width ratio, so the box keeps
    // its proportions unless PASTE_MIN_SIDE clamps a side.
    const double u = (box.center.x() - from_garment.x()) / from_garment.width();
    const double v = (box.center.y() - from_garment.y()) / from_garment.height();
    moved.center = QPointF(to_garment.x() + u * to_garment.width(),
                           to_garment.y() + v * to_garment.height());
    const double scale = to_garment.width() / from_garment.width();
    moved.size = QSizeF(std::max(PASTE_MIN_SIDE, box.size.width() * scale),
                        std::max(PASTE_MIN_SIDE, box.size.height() * scale));
    if (box.corners) {
        // Scaled about the centre as the sides are; a box that was its rectangle stays its own.
        if (forms_rectangle(*box.corners, box.center, box.size, box.rotation)) {
            moved.corners = rectangle_corners(moved.center, moved.size, box.rotation);
        } else {
            // Free corners keep their offsets times the scale with no minimum, so only the sides
            // are held at PASTE_MIN_SIDE.
            for (QPointF &corner : *moved.corners)
                corner = moved.center + (corner - box.center) * scale;
        }
    }
    return moved;
}

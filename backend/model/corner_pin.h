#pragma once

// The geometry of a corner-pinned box: the four points its logo's corners are pinned to, and the
// rules a shape must keep (convex, not crossing itself) while its corners are dragged.

#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>

// The corners of a logo's rectangle, in the order the logo reads: top-left, top-right,
// bottom-right, bottom-left. Scene coordinates (pixels of the product image) in a record.
using Quad = std::array<QPointF, 4>;

// The corners of a box of `size` centred on `center` and turned `rotation` degrees clockwise on
// screen, in Quad order.
[[nodiscard]] Quad rectangle_corners(QPointF center, QSizeF size, double rotation);

// Whether `quad` is a strictly convex quadrilateral: every turn along its sides goes the same way
// and none is straight. Self-crossing, concave, collapsed and non-finite shapes are not; a
// mirrored one (its corners going the other way round) is.
[[nodiscard]] bool is_convex_quad(const Quad &quad);

// Whether `quad` is the rectangle of that box, to within a millionth of a pixel: such corners
// print exactly as the box does unpinned.
[[nodiscard]] bool forms_rectangle(const Quad &quad, QPointF center, QSizeF size, double rotation);

// `quad` with corner `index` (0 to 3) moved to `to`, or nothing when the result is not convex:
// a drag is refused, never stored.
[[nodiscard]] std::optional<Quad> with_corner_moved(const Quad &quad, int index, QPointF to);

// `quad` with corner `index` moved to `to` as a parallelogram (opposite sides parallel): the
// opposite corner stays where it is, its two sides keep their directions, and the corners beside
// the moved one slide along them. Nothing when the result is not convex or would turn over (the
// corner went past a side) or the sides at the opposite corner are parallel.
[[nodiscard]] std::optional<Quad> with_corner_moved_parallel(const Quad &quad, int index,
                                                             QPointF to);

// `quad` moved by `offset`.
[[nodiscard]] Quad translated(const Quad &quad, QPointF offset);

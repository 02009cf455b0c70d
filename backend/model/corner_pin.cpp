/*
 * Builds and edits the four-corner shapes a pinned logo is drawn into. rectangle_corners turns a
 * centred, rotated box into a Quad, and forms_rectangle compares a Quad with that result. The two
 * corner-moving functions build an edited copy and pass it through is_convex_quad, returning
 * nothing rather than a shape that fails. translated shifts a copy without any check. All of them
 * work on copies, and the Quad passed in is left as it was.
 */
#include "model/corner_pin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The z part of the 2D cross product. Since y grows downwards, a positive value means that b turns
// clockwise on screen from a. It is also the determinant that with_corner_moved_parallel solves
// with.
double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

Quad rectangle_corners(QPointF center, QSizeF size, double rotation)
{
    // Degrees to radians. For example, with rotation 90, c = 0 and s = 1, so for w = 2 and h = 1
    // the local top-right corner (2, -1) lands at center + (1, 2).
    const double radians = rotation * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double w = size.width() / 2.0;
    const double h = size.height() / 2.0;
    Quad quad;
    const QPointF local[4] = { { -w, -h }, { w, -h }, { w, h }, { -w, h } };
    for (int i = 0; i < 4; ++i) {
        // y grows downwards: a positive angle turns clockwise on screen.
        const QPointF p = local[i];
        quad[std::size_t(i)] = center + QPointF(c * p.x() - s * p.y(), s * p.x() + c * p.y());
    }
    return quad;
}

bool is_convex_quad(const Quad &quad)
{
    // The largest x or y distance from the first corner. It scales the straightness tolerance, so
    // the test means the same for tiny and huge shapes.
    double extent = 0.0;
    for (const QPointF &p : quad) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
        extent = std::max({ extent, std::abs(p.x() - quad[0].x()), std::abs(p.y() - quad[0].y()) });
    }
    // A turn this small against the shape's extent is taken as straight.
    const double least = 1e-9 * std::max(extent * extent, 1e-12);
    int positive = 0;
    int negative = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF a = quad[i];
        const QPointF b = quad[(i + 1) % 4];
        const QPointF c = quad[(i + 2) % 4];
        // This is the turn at corner b. A value within ±least adds to neither count, so a straight
        // or doubled-back corner keeps both counts under 4.
        const double turn = cross(b - a, c - b);
        if (turn > least)
            ++positive;
        else if (turn < -least)
            ++negative;
    }
    // Four vertices turning the same way cannot cross: a bow tie turns both ways.
    return positive == 4 || negative == 4;
}

bool forms_rectangle(const Quad &quad, QPointF center, QSizeF size, double rotation)
{
    const Quad rectangle = rectangle_corners(center, size, rotation);
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF d = quad[i] - rectangle[i];
        // The negated test also fails on a NaN difference, which a plain `>` test would let
        // through.
        if (!(std::abs(d.x()) <= 1e-6 && std::abs(d.y()) <= 1e-6))
            return false;
    }
    return true;
}

std::optional<Quad> with_corner_moved(const Quad &quad, int index, QPointF to)
{
    if (index < 0 || index > 3)
        return std::nullopt;
    Quad moved = quad;
    moved[std::size_t(index)] = to;
    if (!is_convex_quad(moved))
        return std::nullopt;
    return moved;
}

std::optional<Quad> with_corner_moved_parallel(const Quad &quad, int index, QPointF to)
{
    if (index < 0 || index > 3)
        return std::nullopt;
    const std::size_t i = std::size_t(index);
    // For index 0, the opposite corner is 2, next is 1 and previous is 3.
    const std::size_t opposite = (i + 2) % 4;
    const std::size_t next = (i + 1) % 4;
    const std::size_t previous = (i + 3) % 4;
    const QPointF anchor = quad[opposite];
    const QPointF along_next = quad[next] - anchor;
    const QPointF along_previous = quad[previous] - anchor;
    // The determinant is near zero when the two sides at the anchor are parallel. `to` then cannot
    // be written in terms of them.
    const double det = cross(along_next, along_previous);
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return std::nullopt;
    // to - anchor = a * along_next + b * along_previous.
    const QPointF d = to - anchor;
    // Cramer's rule. For example, take anchor (0,0), along_next (10,0) and along_previous (0,10),
    // so det = 100. Then to = (4,6) gives a = 40/100 = 0.4 and b = 60/100 = 0.6, and the side
    // corners move to (4,0) and (0,6).
    const double a = cross(d, along_previous) / det;
    const double b = cross(along_next, d) / det;
    // Past either side at the opposite corner the shape would turn over.
    if (!(a > 0.0) || !(b > 0.0))
        return std::nullopt;
    Quad moved = quad;
    moved[i] = to;
    moved[next] = anchor + a * along_next;
    moved[previous] = anchor + b * along_previous;
    // The result is a parallelogram by construction, but it must still pass the same test as any
    // stored shape. That test also refuses one flattened below its tolerance.
    if (!is_convex_quad(moved))
        return std::nullopt;
    return moved;
}

Quad translated(const Quad &quad, QPointF offset)
{
    Quad moved = quad;
    for (QPointF &p : moved)
        p += offset;
    return moved;
}

/*
 * Implements the draggable garment rectangle on the photo and the helpers it depends on.
 * garment_edges_at finds which edges a point lies near, garment_dragged moves those edges by the
 * pointer's travel inside the photo, and garment_edge_cursor picks a matching resize cursor. The
 * item takes hits only in a band of reach() around its edge, which set_view_scale keeps at a fixed
 * size on screen. A press on the band records the edges, the scene position and the rectangle;
 * each move rebuilds the rectangle from those, and the release passes the new rectangle to the
 * corrected_ callback if it changed.
 */
#include "canvas/garment_outline.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// `value` moved by `delta` within [low, high]; where no position satisfies both limits, `value`.
double moved_within(double value, double delta, double low, double high)
{
    // Example: photo left 0, rectangle right 30, minimum 50: the upper limit -20 lies below the
    // lower limit 0, so the left edge stays where it is.
    if (low > high)
        return value;
    return std::clamp(value + delta, low, high);
}

} // namespace

int garment_edges_at(const QRectF &box, const QPointF &point, double reach)
{
    const QRectF r = box.normalized();
    // The negated comparison also rejects a NaN reach.
    if (r.isEmpty() || !(reach >= 0.0))
        return GARMENT_NO_EDGE;
    if (point.x() < r.left() - reach || point.x() > r.right() + reach || point.y() < r.top() - reach
        || point.y() > r.bottom() + reach)
        return GARMENT_NO_EDGE;
    int edges = GARMENT_NO_EDGE;
    const double left = std::abs(point.x() - r.left());
    const double right = std::abs(point.x() - r.right());
    // When both sides are within reach, as on a thin box, the nearer one wins and a tie goes to
    // left (or top). Example: width 10, reach 8, point 5 from the left: both distances are 5, so
    // LEFT.
    if (left <= reach || right <= reach)
        edges |= left <= right ? GARMENT_LEFT : GARMENT_RIGHT;
    const double top = std::abs(point.y() - r.top());
    const double bottom = std::abs(point.y() - r.bottom());
    if (top <= reach || bottom <= reach)
        edges |= top <= bottom ? GARMENT_TOP : GARMENT_BOTTOM;
    return edges;
}

QRectF garment_dragged(const QRectF &start, int edges, const QPointF &delta, const QRectF &photo,
                       double min_side)
{
    // The start is clipped to the photo; a start lying wholly outside it becomes the whole photo.
    QRectF r = start.normalized().intersected(photo);
    if (r.isEmpty())
        r = photo;
    // The minimum side is capped at the photo's size, so a small photo can still hold the
    // rectangle.
    const double min_w = std::min(min_side, photo.width());
    const double min_h = std::min(min_side, photo.height());
    double left = r.left();
    double top = r.top();
    double right = r.right();
    double bottom = r.bottom();
    // If both opposite bits were set, left and top would win; garment_edges_at never sets both.
    if (edges & GARMENT_LEFT)
        left = moved_within(left, delta.x(), photo.left(), r.right() - min_w);
    else if (edges & GARMENT_RIGHT)
        right = moved_within(right, delta.x(), r.left() + min_w, photo.right());
    if (edges & GARMENT_TOP)
        top = moved_within(top, delta.y(), photo.top(), r.bottom() - min_h);
    else if (edges & GARMENT_BOTTOM)
        bottom = moved_within(bottom, delta.y(), r.top() + min_h, photo.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

Qt::CursorShape garment_edge_cursor(int edges)
{
    switch (edges) {
    case GARMENT_LEFT:
    case GARMENT_RIGHT: return Qt::SizeHorCursor;
    case GARMENT_TOP:
    case GARMENT_BOTTOM: return Qt::SizeVerCursor;
    case GARMENT_LEFT | GARMENT_TOP:
    case GARMENT_RIGHT | GARMENT_BOTTOM: return Qt::SizeFDiagCursor;
    case GARMENT_RIGHT | GARMENT_TOP:
    case GARMENT_LEFT | GARMENT_BOTTOM: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

GarmentOutline::GarmentOutline(std::function<void(const QRectF &)> corrected)
    : corrected_(std::move(corrected))
{
    // The item stays at the scene's origin: its coordinates are the photo's pixels.
    setAcceptedMouseButtons(Qt::LeftButton);
    // Hover events let the cursor follow the edge under the pointer.
    setAcceptHoverEvents(true);
    setBrush(Qt::NoBrush);
    // Starts with the whole-photo look and an empty rectangle.
    show_box(QRectF(), Look::WholePhoto);
}

void GarmentOutline::show_box(const QRectF &box, Look look)
{
    look_ = look;
    QColor colour(150, 150, 150);
    Qt::PenStyle style = Qt::DashLine;
    QString tip = QStringLiteral("No garment found: the whole photo stands in. Drag its edges "
                                 "to draw the garment");
    if (look == Look::Found) {
        colour = QColor(255, 170, 0);
        tip = QStringLiteral("The garment as found: drag its edges to correct it");
    } else if (look == Look::Corrected) {
        colour = QColor(0, 170, 110);
        style = Qt::SolidLine;
        tip = QStringLiteral("The garment as you corrected it: drag its edges to change it");
    }
    QPen pen(colour, 2, style);
    // Cosmetic, so the line stays 2 pixels wide at any zoom.
    pen.setCosmetic(true);
    setPen(pen);
    setToolTip(tip);
    // While a drag runs the colour and tip change, but the rectangle keeps following the pointer.
    if (!dragging())
        setRect(box);
}

void GarmentOutline::set_view_scale(double view_scale)
{
    // Rejects zero, negative and NaN scales; the geometry change is announced because the bounds
    // depend on reach(), which depends on the scale.
    if (!(view_scale > 0.0) || view_scale == view_scale_)
        return;
    prepareGeometryChange();
    view_scale_ = view_scale;
}

double GarmentOutline::reach() const
{
    // A fixed screen distance in scene units: at scale 0.5 the reach doubles.
    return GARMENT_GRAB_REACH / view_scale_;
}

QRectF GarmentOutline::photo() const
{
    // Without a scene the item's own rectangle stands in as the photo.
    return scene() ? scene()->sceneRect() : rect();
}

QRectF GarmentOutline::boundingRect() const
{
    const double r = reach();
    return QGraphicsRectItem::boundingRect().united(rect().adjusted(-r, -r, r, r));
}

QPainterPath GarmentOutline::shape() const
{
    const double r = reach();
    QPainterPath band;
    // With odd-even filling the inner rectangle cuts a hole, so a click well inside the garment
    // passes to the items below.
    band.setFillRule(Qt::OddEvenFill);
    band.addRect(rect().adjusted(-r, -r, r, r));
    const QRectF inner = rect().adjusted(r, r, -r, -r);
    // A rectangle narrower than twice the reach has no inner part, and its whole grown area is the
    // shape.
    if (inner.isValid() && !inner.isEmpty())
        band.addRect(inner);
    return band;
}

bool GarmentOutline::contains(const QPointF &point) const
{
    // Hit testing agrees exactly with the edge finding used for presses.
    return garment_edges_at(rect(), point, reach()) != GARMENT_NO_EDGE;
}

void GarmentOutline::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // During a drag the cursor keeps the dragged edges' shape.
    const int edges = dragging() ? drag_edges_ : garment_edges_at(rect(), event->pos(), reach());
    setCursor(garment_edge_cursor(edges));
}

void GarmentOutline::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    if (!dragging())
        unsetCursor();
}

void GarmentOutline::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const int edges = event->button() == Qt::LeftButton
            ? garment_edges_at(rect(), event->pos(), reach())
            : GARMENT_NO_EDGE;
    if (edges == GARMENT_NO_EDGE) {
        // Ignored, so the press goes on to the items beneath.
        event->ignore();
        return;
    }
    drag_edges_ = edges;
    // A scene position, so the travel does not depend on the item's transform.
    press_ = event->scenePos();
    drag_start_ = rect();
    setCursor(garment_edge_cursor(edges));
    event->accept();
}

void GarmentOutline::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!dragging()) {
        event->ignore();
        return;
    }
    // Every move starts again from the press rectangle and the total travel, so clamping at the
    // photo's edge does not build up.
    setRect(garment_dragged(drag_start_, drag_edges_, event->scenePos() - press_, photo()));
    event->accept();
}

void GarmentOutline::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!dragging()) {
        event->ignore();
        return;
    }
    drag_edges_ = GARMENT_NO_EDGE;
    event->accept();
    const QRectF end = rect();
    // A click on an edge that moved nothing records nothing.
    if (end != drag_start_ && corrected_)
        corrected_(end);
}

// Moving, resizing and rotating a placement box with the mouse. Recording the change for undo is
// the canvas view's business, not the box's.

#include "canvas/resizable_rect_item.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Lower limit, in scene units, for each side of an aspect-locked resize before the ratio is
// applied; it keeps w / h and ratio divisions off zero when the pointer sits on the fixed corner's
// row or column.
constexpr double MIN_DISTANCE = 1.0;

} // namespace

// Degrees with 0 straight above the centre: y grows downward, so atan2 gives -90 there and the +90
// shifts it. Example: centre (0,0), point (10,0) gives 0 + 90 = 90; results lie in (-90, 270].
double angle_between(const QPointF &center, const QPointF &point)
{
    const double dx = point.x() - center.x();
    const double dy = point.y() - center.y();
    return std::atan2(dy, dx) * 180.0 / std::numbers::pi + 90.0;
}

// Works from the rectangle held at the press, not the current one, so a pointer that returns to
// its press position gives back the press rectangle.
QRectF resized_rect(const QRectF &press_rect, int handle, const QPointF &mouse_pos,
                    bool keep_aspect)
{
    const double min_side = ResizableRectItem::MIN_SIDE;
    QRectF rect = press_rect;

    // Aspect locking needs a positive press size; a zero-width or zero-height rectangle falls
    // through to the free resize below.
    if (keep_aspect && press_rect.width() > 0 && press_rect.height() > 0) {
        const double ratio = press_rect.width() / press_rect.height();
        // The corner opposite the dragged handle stays put; any handle other than the three named
        // is treated as the bottom-right one.
        QPointF fixed;
        switch (handle) {
        case ResizableRectItem::HANDLE_TOP_LEFT: fixed = press_rect.bottomRight(); break;
        case ResizableRectItem::HANDLE_TOP_RIGHT: fixed = press_rect.bottomLeft(); break;
        case ResizableRectItem::HANDLE_BOTTOM_LEFT: fixed = press_rect.topRight(); break;
        default: fixed = press_rect.topLeft(); break;
        }
        double w = std::max(std::abs(mouse_pos.x() - fixed.x()), MIN_DISTANCE);
        double h = std::max(std::abs(mouse_pos.y() - fixed.y()), MIN_DISTANCE);
        // Shrinks the longer side so the box keeps the press ratio inside the pointer's reach.
        // Example: ratio 2, w 100, h 30: 100/30 > 2, so w becomes 60.
        if (w / h > ratio)
            w = h * ratio;
        else
            h = w / ratio;
        // When either side is under MIN_SIDE, both grow by the same factor, so the ratio holds; a
        // factor of 1.0 leaves them as they are.
        const double scale = std::max({ min_side / w, min_side / h, 1.0 });
        w *= scale;
        h *= scale;
        // w and h are absolute distances, so dragging past the fixed corner does not flip the box:
        // it still grows toward the handle's side.
        switch (handle) {
        case ResizableRectItem::HANDLE_TOP_LEFT: return QRectF(fixed.x() - w, fixed.y() - h, w, h);
        case ResizableRectItem::HANDLE_TOP_RIGHT: return QRectF(fixed.x(), fixed.y() - h, w, h);
        case ResizableRectItem::HANDLE_BOTTOM_LEFT: return QRectF(fixed.x() - w, fixed.y(), w, h);
        default: return QRectF(fixed.x(), fixed.y(), w, h);
        }
    }

    // A free resize puts the dragged corner at the pointer; dragging past the opposite corner
    // flips the rectangle, and normalized() straightens it.
    switch (handle) {
    case ResizableRectItem::HANDLE_TOP_LEFT: rect.setTopLeft(mouse_pos); break;
    case ResizableRectItem::HANDLE_TOP_RIGHT: rect.setTopRight(mouse_pos); break;
    case ResizableRectItem::HANDLE_BOTTOM_LEFT: rect.setBottomLeft(mouse_pos); break;
    default: rect.setBottomRight(mouse_pos); break;
    }
    rect = rect.normalized();
    // setWidth and setHeight keep the top-left, so a box that is too small grows right and down
    // whichever handle was dragged.
    if (rect.width() < min_side)
        rect.setWidth(min_side);
    if (rect.height() < min_side)
        rect.setHeight(min_side);
    return rect;
}

// Both points are mapped to the scene, so the angle accounts for the box's current position and
// rotation.
double ResizableRectItem::angle_to(const QPointF &item_pos) const
{
    return angle_between(mapToScene(rect().center()), mapToScene(item_pos));
}

void ResizableRectItem::interactive_resize(const QPointF &mouse_pos, bool keep_aspect)
{
    // Only meaningful between a press on a resize handle and its release, which is when a base
    // rectangle exists.
    if (!handle_selected || !mouse_press_rect)
        return;
    setRect(resized_rect(*mouse_press_rect, *handle_selected, mouse_pos, keep_aspect));
    update_handles_pos();
}

void ResizableRectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Without Ctrl or Shift the pressed box becomes the only selection; with either, this code
    // leaves the selection as it is.
    const bool extend = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (!extend) {
        if (QGraphicsScene *owner = scene())
            owner->clearSelection();
        setSelected(true);
    }
    handle_selected = handle_at(event->pos());
    if (handle_selected == HANDLE_ROTATE) {
        // Keeps the box from jumping at the press: the offset is added back on every move.
        // Example: rotation 30 and pointer angle 90 give -60; a pointer at 100 then sets 40.
        rotate_offset = rotation() - angle_to(event->pos());
        event->accept();
        return;
    }
    if (handle_selected) {
        // The base rectangle that every later move of this gesture resizes from.
        mouse_press_rect = rect();
        event->accept();
        return;
    }
    // Neither a rotation nor a resize handle: the base class moves and selects the box.
    QGraphicsRectItem::mousePressEvent(event);
}

void ResizableRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // The scene maps event->pos() through the transform the box had when the event was made;
    // two moves delivered back to back would see the first one's rotation twice. Map the scene
    // position through the transform the box has now.
    const QPointF pos = mapFromScene(event->scenePos());
    if (handle_selected == HANDLE_ROTATE) {
        setRotation(angle_to(pos) + rotate_offset);
        event->accept();
        return;
    }
    // A box with corners set drags that single corner rather than resizing its rectangle; Shift is
    // passed on as the flag.
    if (handle_selected && corners()) {
        drag_corner(*handle_selected, pos, event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    // Shift keeps the press rectangle's aspect ratio.
    if (handle_selected && mouse_press_rect) {
        interactive_resize(pos, event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    QGraphicsRectItem::mouseMoveEvent(event);
}

void ResizableRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Clearing both ends the gesture, so later moves without a press go to the base class.
    handle_selected.reset();
    mouse_press_rect.reset();
    update_handles_pos();
    QGraphicsRectItem::mouseReleaseEvent(event);
}

// Drawing new boxes in draw mode, and the edit tracking that records one undo snapshot for each
// mouse gesture that changed the boxes.

#include "canvas/canvas_view.h"
#include "canvas/resizable_rect_item.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MIN_DRAWN_SIDE = 5.0; // both sides must be strictly greater

} // namespace

// Example: 1.23456 * 1000 = 1234.56, which rounds to 1235, giving 1.235.
double round3(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

// Every value is rounded, so differences below half a thousandth do not count as an edit when two
// signatures are compared.
SceneSignature signature_of(const QGraphicsScene *scene)
{
    SceneSignature signature;
    if (!scene)
        return signature;
    // items() follows the scene's stacking order; the sort below makes two captures of the same
    // boxes compare equal whatever that order is.
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        if (item->type() != ResizableRectItem::Type)
            continue;
        const auto *box = static_cast<const ResizableRectItem *>(item);
        const QRectF rect = box->rect();
        const QPointF center = box->mapToScene(rect.center());
        // Corners are held as text, so two unpinned boxes both compare with an empty string.
        QString corners;
        if (box->corners()) {
            for (const QPointF &p : *box->corners())
                corners += QStringLiteral("%1 %2 ").arg(round3(p.x())).arg(round3(p.y()));
        }
        signature.append({ box->slot_id, round3(center.x()), round3(center.y()),
                           round3(rect.width()), round3(rect.height()), round3(box->rotation()),
                           box->logo_path, corners });
    }
    std::sort(signature.begin(), signature.end());
    return signature;
}

QRectF rubber_band_rect(const QPointF &start, const QPointF &current, bool keep_aspect,
                        std::optional<double> ratio)
{
    // Without the lock the band is simply the rectangle spanned by the two points.
    if (!keep_aspect)
        return QRectF(start, current).normalized();
    const double dx = current.x() - start.x();
    const double dy = current.y() - start.y();
    // The fallback also keeps the division ax / r below off zero.
    const double r = (!ratio || *ratio == 0.0) ? 1.0 : *ratio;
    // Each extent is at least 1, so ax / ay never divides by zero.
    double ax = std::max(std::abs(dx), 1.0);
    double ay = std::max(std::abs(dy), 1.0);
    // Example: ratio 2, dx 100, dy -30: 100/30 > 2, so ax becomes 60 and the end is (start.x + 60,
    // start.y - 30).
    if (ax / ay > r)
        ax = ay * r;
    else
        ay = ax / r;
    // The signs of dx and dy keep the band on the pointer's side of the start point.
    const QPointF end(dx >= 0 ? start.x() + ax : start.x() - ax,
                      dy >= 0 ? start.y() + ay : start.y() - ay);
    return QRectF(start, end).normalized();
}

void CanvasView::forget_pre_edit()
{
    pre_edit_state.reset();
    pre_edit_signature.reset();
}

SceneSignature CanvasView::scene_signature() const
{
    return signature_of(scene());
}

ResizableRectItem *CanvasView::box_at(const QPoint &view_pos) const
{
    QGraphicsItem *item = itemAt(view_pos);
    if (item && item->type() == ResizableRectItem::Type)
        return static_cast<ResizableRectItem *>(item);
    return nullptr;
}

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    // With false, the scale goes out only if the view's transform changed since it was last sent.
    sync_box_scale(false);
    const bool left = event->button() == Qt::LeftButton;
    const bool on_box = box_at(event->position().toPoint()) != nullptr;

    // In draw mode a left press on an existing box leaves draw mode and lets the base class treat
    // it as an ordinary box press.
    if (draw_mode && left && on_box) {
        set_draw_mode(false);
        QGraphicsView::mousePressEvent(event);
        return;
    }
    // Captured at each left press outside draw mode, before anything moves, so the release can
    // tell whether the gesture changed the boxes.
    if (!draw_mode && left) {
        pre_edit_state = capture_state_cb ? std::optional(capture_state_cb()) : std::nullopt;
        pre_edit_signature = scene_signature();
    }
    // Shift and a press on empty canvas enter draw mode, and the same press then starts a band in
    // the branch below.
    if (!draw_mode && left && (event->modifiers() & Qt::ShiftModifier) && !on_box)
        set_draw_mode(true);
    if (draw_mode && left) {
        // Drops any band left over from an earlier press before a new one starts.
        clear_temp();
        start_pos = mapToScene(event->position().toPoint());
        if (scene()) {
            // Once added, the scene owns the band; its destructor resets temp_item and start_pos,
            // so a deletion by the scene leaves no dangling pointer here.
            temp_item = new RubberBandItem([this] {
                temp_item = nullptr;
                start_pos.reset();
            });
            QPen pen(QColor(0, 170, 255), 2);
            pen.setStyle(Qt::DashLine);
            temp_item->setPen(pen);
            scene()->addItem(temp_item);
        }
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    sync_box_scale(false);
    // Only reshapes the band while a drawing press is under way; the ratio is asked for only while
    // Shift is held.
    if (draw_mode && start_pos && temp_item) {
        const QPointF current = mapToScene(event->position().toPoint());
        const bool keep_aspect = event->modifiers() & Qt::ShiftModifier;
        std::optional<double> ratio;
        if (keep_aspect && aspect_ratio_cb)
            ratio = aspect_ratio_cb();
        temp_item->setRect(rubber_band_rect(*start_pos, current, keep_aspect, ratio));
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    if (draw_mode && start_pos && temp_item) {
        // Read before clear_temp deletes the band.
        const QRectF rect = temp_item->rect().normalized();
        clear_temp();
        // A plain click or a thin drag creates nothing.
        if (rect.width() > MIN_DRAWN_SIDE && rect.height() > MIN_DRAWN_SIDE && new_placement_cb)
            new_placement_cb(rect);
        event->accept();
        return;
    }
    // Only a release that follows a left press outside draw mode has a snapshot to compare.
    if (!draw_mode && pre_edit_state) {
        const SceneSignature after = scene_signature();
        // Move the snapshot out first: the callback may run code that presses again.
        std::optional<UndoSnapshot> state = std::move(pre_edit_state);
        // A missing signature counts as a change, so the snapshot is never dropped for lack of
        // one.
        const bool changed = !pre_edit_signature || after != *pre_edit_signature;
        pre_edit_state.reset();
        pre_edit_signature.reset();
        if (changed && change_finished_cb)
            change_finished_cb(*state);
    }
    // The base class still gets the release, so the items under the pointer end their own
    // gestures.
    QGraphicsView::mouseReleaseEvent(event);
}

/*
 * Sets up the canvas view and handles its fitting, zooming, keys, wheel and context menu, and
 * manages the lifetime of the drawing band. Every change of the view's transform made here (fit,
 * zoom, reset) is followed by sync_box_scale, so the boxes and the garment outline learn the new
 * scale. auto_fit stays on until the user zooms, and while it is on each resize fits the scene
 * again. The scene owns the band, and the view's temp_item pointer stays valid through the band's
 * on_destroyed callback, which clear_temp and the destructor detach before they delete or abandon
 * the band.
 */
#include "canvas/canvas_view.h"

#include "canvas/garment_outline.h"
#include "canvas/resizable_rect_item.h"

#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

// One wheel event with a positive delta zooms in by 15 %; zooming out uses the reciprocal, so one
// in and one out return to the same scale.
constexpr double WHEEL_STEP = 1.15;

} // namespace

// Starts empty; the first move sizes it.
RubberBandItem::RubberBandItem(std::function<void()> on_destroyed)
    : QGraphicsRectItem(QRectF(0, 0, 0, 0)), on_destroyed(std::move(on_destroyed))
{ }

RubberBandItem::~RubberBandItem()
{
    if (on_destroyed)
        on_destroyed();
}

CanvasView::CanvasView(NewPlacementCallback new_placement_cb,
                       DeleteSelectedCallback delete_selected_cb,
                       AspectRatioCallback aspect_ratio_cb, CaptureStateCallback capture_state_cb,
                       ChangeFinishedCallback change_finished_cb, QWidget *parent)
    : QGraphicsView(parent),
      new_placement_cb(std::move(new_placement_cb)),
      delete_selected_cb(std::move(delete_selected_cb)),
      aspect_ratio_cb(std::move(aspect_ratio_cb)),
      capture_state_cb(std::move(capture_state_cb)),
      change_finished_cb(std::move(change_finished_cb))
{
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Qt's own rubber-band selection for drags on empty canvas outside draw mode, separate from
    // RubberBandItem.
    setDragMode(QGraphicsView::RubberBandDrag);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setBackgroundBrush(QColor(QStringLiteral("#202225")));
}

CanvasView::~CanvasView()
{
    // The scene may outlive the view: the band must not call back into a destroyed view.
    if (temp_item)
        temp_item->forget_owner();
}

void CanvasView::fit_scene()
{
    // Does nothing once the user has zoomed, or when there is no scene or its rectangle is null.
    if (!auto_fit || !scene())
        return;
    const QRectF rect = scene()->sceneRect();
    if (rect.isNull())
        return;
    fitInView(rect, Qt::KeepAspectRatio);
    sync_box_scale();
}

void CanvasView::zoom_by(double factor)
{
    set_auto_fit(false);
    scale(factor, factor);
    sync_box_scale();
}

void CanvasView::zoom_one_to_one()
{
    set_auto_fit(false);
    resetTransform();
    sync_box_scale();
    if (scene() && !scene()->sceneRect().isNull())
        centerOn(scene()->sceneRect().center());
}

void CanvasView::sync_box_scale(bool force)
{
    const double current = view_scale_of(scene());
    // With force false, nothing is sent while the scale equals the one last given; box_scale is
    // updated even when there is no scene.
    if (!force && current == box_scale)
        return;
    box_scale = current;
    if (!scene())
        return;
    const QList<QGraphicsItem *> items = scene()->items();
    for (QGraphicsItem *item : items) {
        // Only placement boxes and the garment outline take the scale; other items, such as the
        // band, are skipped.
        if (item->type() == ResizableRectItem::Type)
            static_cast<ResizableRectItem *>(item)->set_view_scale(current);
        else if (item->type() == GarmentOutline::Type)
            static_cast<GarmentOutline *>(item)->set_view_scale(current);
    }
}

void CanvasView::set_auto_fit(bool enabled)
{
    auto_fit = enabled;
    // Turning fitting back on fits at once.
    if (enabled)
        fit_scene();
}

void CanvasView::set_draw_mode(bool enabled)
{
    draw_mode = enabled;
    // Leaving draw mode discards a band in progress.
    if (!enabled)
        clear_temp();
}

void CanvasView::clear_temp()
{
    if (temp_item) {
        RubberBandItem *item = temp_item;
        // Detached first, so deleting the band does not run the callback into this view; it leaves
        // the scene only if it belongs to this view's scene.
        item->forget_owner();
        if (scene() && item->scene() == scene())
            scene()->removeItem(item);
        delete item;
    }
    // Reset even with no band, which ends any drawing press.
    temp_item = nullptr;
    start_pos.reset();
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    // The base class runs first, so the viewport has its new size when fitting.
    QGraphicsView::resizeEvent(event);
    fit_scene();
}

void CanvasView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll goes to the base class instead of zooming.
    if (delta == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    zoom_by(delta > 0 ? WHEEL_STEP : 1.0 / WHEEL_STEP);
    event->accept();
}

void CanvasView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && draw_mode) {
        set_draw_mode(false);
        event->accept();
        return;
    }
    // Delete is taken even in draw mode and accepted even without a callback, so it never reaches
    // the base class.
    if (event->key() == Qt::Key_Delete) {
        if (delete_selected_cb)
            delete_selected_cb();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void CanvasView::contextMenuEvent(QContextMenuEvent *event)
{
    sync_box_scale(false);
    // Draw mode shows no box menu; the base class handles the event instead.
    ResizableRectItem *box = draw_mode ? nullptr : box_at(event->pos());
    if (!box) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    // The menu acts on the box under the pointer: a box not yet selected becomes the selection.
    if (!box->isSelected() && scene()) {
        scene()->clearSelection();
        box->setSelected(true);
    }
    Q_EMIT box_menu_requested(box, event->globalPos());
    event->accept();
}

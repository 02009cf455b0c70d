// The placement box: construction, handle geometry, hit testing, hover cursors, painting and the
// logo preview.

#include "canvas/resizable_rect_item.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

QMap<int, QRectF> handle_rects(const QRectF &r)
{
    const double s = ResizableRectItem::HANDLE_SIZE;
    const double m = ResizableRectItem::HANDLE_MARGIN;
    const double right = r.x() + r.width();
    const double bottom = r.y() + r.height();
    return {
        { ResizableRectItem::HANDLE_TOP_LEFT, QRectF(r.left() - m, r.top() - m, s, s) },
        { ResizableRectItem::HANDLE_TOP_RIGHT, QRectF(right - s + m, r.top() - m, s, s) },
        { ResizableRectItem::HANDLE_BOTTOM_LEFT, QRectF(r.left() - m, bottom - s + m, s, s) },
        { ResizableRectItem::HANDLE_BOTTOM_RIGHT, QRectF(right - s + m, bottom - s + m, s, s) },
        { ResizableRectItem::HANDLE_ROTATE,
          QRectF(r.center().x() - s / 2.0, r.top() - 3.0 * s, s, s) },
    };
}

std::optional<int> handle_at_point(const QMap<int, QRectF> &handles, const QPointF &point)
{
    // QMap iterates in ascending key order, so the lower id wins where squares overlap.
    for (auto it = handles.cbegin(); it != handles.cend(); ++it) {
        const QRectF &square = it.value();
        // Edges count as inside (QRectF::contains excludes the right and bottom edges).
        if (point.x() >= square.left() && point.x() <= square.right() && point.y() >= square.top()
            && point.y() <= square.bottom())
            return it.key();
    }
    return std::nullopt;
}

QRectF preview_geometry(const QSizeF &logo_size, const QRectF &rect)
{
    const int target_w = std::max(1, static_cast<int>(rect.width()));
    const int target_h = std::max(1, static_cast<int>(rect.height()));
    const QSize scaled = logo_size.toSize().scaled(target_w, target_h, Qt::KeepAspectRatio);
    return QRectF(rect.center().x() - scaled.width() / 2.0,
                  rect.center().y() - scaled.height() / 2.0, scaled.width(), scaled.height());
}

ResizableRectItem::ResizableRectItem(const QRectF &rect, const QString &logo_path, int slot_id)
    : QGraphicsRectItem(rect), logo_path(logo_path), slot_id(slot_id)
{
    logo_item = new QGraphicsPixmapItem(this);
    logo_item->setOpacity(0.8);
    logo_item->setZValue(-1);
    logo_item->setFlag(QGraphicsItem::ItemStacksBehindParent, true);
    logo_item->setVisible(false);

    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);

    update_handles_pos();
}

void ResizableRectItem::update_handles_pos()
{
    // The handles extend the bounding rectangle: announce the change before they move.
    prepareGeometryChange();
    handles = handle_rects(rect());
    setTransformOriginPoint(rect().center());
    update_logo_item();
}

std::optional<int> ResizableRectItem::handle_at(const QPointF &point) const
{
    return handle_at_point(handles, point);
}

QRectF ResizableRectItem::boundingRect() const
{
    QRectF bounds = QGraphicsRectItem::boundingRect();
    for (const QRectF &square : handles)
        bounds = bounds.united(square);
    return bounds;
}

QPainterPath ResizableRectItem::shape() const
{
    QPainterPath path;
    path.addRect(rect());
    for (const QRectF &square : handles)
        path.addRect(square);
    // Winding fill, so a corner square inside the rectangle does not punch a hole in the shape.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void ResizableRectItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const std::optional<int> handle = handle_at(event->pos());
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (handle == HANDLE_TOP_LEFT || handle == HANDLE_BOTTOM_RIGHT)
        shape = Qt::SizeFDiagCursor;
    else if (handle == HANDLE_TOP_RIGHT || handle == HANDLE_BOTTOM_LEFT)
        shape = Qt::SizeBDiagCursor;
    else if (handle == HANDLE_ROTATE)
        shape = Qt::OpenHandCursor;
    setCursor(shape);
    QGraphicsRectItem::hoverMoveEvent(event);
}

void ResizableRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                              QWidget *widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
    if (!isSelected())
        return;
    painter->save();
    painter->setBrush(QColor(255, 255, 255, 200));
    QPen pen(QColor(0, 0, 0), 1);
    pen.setCosmetic(false);
    painter->setPen(pen);
    for (auto it = handles.cbegin(); it != handles.cend(); ++it) {
        if (it.key() == HANDLE_ROTATE) {
            painter->drawEllipse(it.value());
            painter->drawLine(QPointF(rect().center().x(), rect().top()), it.value().center());
        } else {
            painter->drawRect(it.value());
        }
    }
    painter->restore();
}

QVariant ResizableRectItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == QGraphicsItem::ItemPositionChange)
        update_handles_pos();
    return QGraphicsRectItem::itemChange(change, value);
}

void ResizableRectItem::set_logo_pixmap(const std::optional<QPixmap> &pixmap)
{
    logo_pixmap_original = pixmap;
    update_logo_item();
}

void ResizableRectItem::set_preview_enabled(bool enabled)
{
    preview_enabled = enabled;
    logo_item->setVisible(enabled && !printed_preview_shown);
}

void ResizableRectItem::set_printed_preview_shown(bool shown)
{
    printed_preview_shown = shown;
    logo_item->setVisible(preview_enabled && !shown);
}

void ResizableRectItem::update_logo_item()
{
    if (!logo_pixmap_original || logo_pixmap_original->isNull()) {
        logo_item->setPixmap(QPixmap());
        preview_source_key = 0;
        preview_target = QSize();
        return;
    }
    const QRectF r = rect();
    const QSize target(std::max(1, static_cast<int>(r.width())),
                       std::max(1, static_cast<int>(r.height())));
    if (target != preview_target || logo_pixmap_original->cacheKey() != preview_source_key) {
        logo_item->setPixmap(logo_pixmap_original->scaled(target, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
        preview_source_key = logo_pixmap_original->cacheKey();
        preview_target = target;
    }
    const QPixmap &scaled = logo_item->pixmap();
    logo_item->setOffset(r.center().x() - scaled.width() / 2.0,
                         r.center().y() - scaled.height() / 2.0);
}

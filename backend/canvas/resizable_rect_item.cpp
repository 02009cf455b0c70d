// The placement box: construction, handle geometry, hit testing, hover cursors, painting and the
// logo preview.

#include "canvas/resizable_rect_item.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

// Handle squares of an unpinned box, every length scaled by `unit`. With HANDLE_MARGIN at 0, each
// corner square lies just inside its corner. The rotate square is centred over the top edge, with
// its top 3 sides above that edge. Example: rect (0, 0, 100, 50) at unit 1 gives top left (0, 0,
// 8, 8), bottom right (92, 42, 8, 8) and rotate (46, -24, 8, 8); at unit 2 the rotate square is
// (42, -48, 16, 16).
QMap<int, QRectF> handle_rects(const QRectF &r, double unit)
{
    const double s = ResizableRectItem::HANDLE_SIZE * unit;
    const double m = ResizableRectItem::HANDLE_MARGIN * unit;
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

// Uses handle_rects() only for its rotate square, then centres each corner square on a quad
// corner, so half of it lies outside the shape. The dereference holds because corner_of_handle()
// answers for all four ids listed.
QMap<int, QRectF> corner_handle_rects(const Quad &corners, const QRectF &rect, double unit)
{
    const double s = ResizableRectItem::HANDLE_SIZE * unit;
    QMap<int, QRectF> handles = handle_rects(rect, unit);
    for (const int handle :
         { ResizableRectItem::HANDLE_TOP_LEFT, ResizableRectItem::HANDLE_TOP_RIGHT,
           ResizableRectItem::HANDLE_BOTTOM_LEFT, ResizableRectItem::HANDLE_BOTTOM_RIGHT }) {
        const QPointF corner = corners[std::size_t(*corner_of_handle(handle))];
        handles.insert(handle, QRectF(corner.x() - s / 2.0, corner.y() - s / 2.0, s, s));
    }
    return handles;
}

// Quad order runs clockwise from the top left, so ids and indices differ: HANDLE_BOTTOM_RIGHT (4)
// moves corner 2.
std::optional<int> corner_of_handle(int handle)
{
    switch (handle) {
    case ResizableRectItem::HANDLE_TOP_LEFT: return 0;
    case ResizableRectItem::HANDLE_TOP_RIGHT: return 1;
    case ResizableRectItem::HANDLE_BOTTOM_RIGHT: return 2;
    case ResizableRectItem::HANDLE_BOTTOM_LEFT: return 3;
    default: return std::nullopt;
    }
}

// The negated comparison sends zero, negative and NaN scales to 1, as it does any zoom of 1:1 or
// more. Example: a scale of 0.25 gives 4, so an 8-unit handle spans 32 item units, which is still
// 8 screen pixels.
double handle_unit(double view_scale)
{
    if (!(view_scale > 0.0) || view_scale >= 1.0)
        return 1.0;
    return 1.0 / view_scale;
}

// The length of the transformed x axis, so a rotated view still gives its zoom: a 90-degree turn
// at half size has m11 0 and m12 0.5, giving 0.5.
double view_scale_of(const QGraphicsScene *scene)
{
    if (!scene || scene->views().isEmpty())
        return 1.0;
    const QTransform t = scene->views().constFirst()->transform();
    return std::hypot(t.m11(), t.m12());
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

// The box is truncated to whole units, at least 1 each, and the logo is fitted inside it keeping
// its aspect ratio, then centred. Example: a 200 x 100 logo in (0, 0, 50, 50) becomes 50 x 25 at
// (0, 12.5).
QRectF preview_geometry(const QSizeF &logo_size, const QRectF &rect)
{
    const int target_w = std::max(1, static_cast<int>(rect.width()));
    const int target_h = std::max(1, static_cast<int>(rect.height()));
    const QSize scaled = logo_size.toSize().scaled(target_w, target_h, Qt::KeepAspectRatio);
    return QRectF(rect.center().x() - scaled.width() / 2.0,
                  rect.center().y() - scaled.height() / 2.0, scaled.width(), scaled.height());
}

// The logo preview starts hidden, at 80% opacity, stacked behind the box so its fill and outline
// draw over it. ItemSendsGeometryChanges is what lets itemChange() hear of moves, and the final
// call builds the handles, which are empty until then.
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

// Rebuilds everything that depends on the rectangle, the pinned corners or unit_: the handle
// squares, the rotation origin at the rectangle's centre, the logo preview and the marks. Callers
// run it after any of those change.
void ResizableRectItem::update_handles_pos()
{
    // The handles extend the bounding rectangle: announce the change before they move.
    prepareGeometryChange();
    handles = corners_ ? corner_handle_rects(*corners_, rect(), unit_)
                       : handle_rects(rect(), unit_);
    setTransformOriginPoint(rect().center());
    update_logo_item();
    place_print_marks();
    if (contrast_mark_) {
        contrast_mark_->setScale(unit_);
        contrast_mark_->setPos(rect().left(), rect().top());
    }
}

// The label, its text and the triangle are made together, the first time either string is
// non-empty; after that, empty strings only hide them. When texts and visibility already match,
// nothing is touched and nothing is laid out again.
void ResizableRectItem::set_print_marks(const QString &size_label, const QString &low_resolution)
{
    // Boxes of a product never calibrated make no marks at all.
    if (!size_label_ && size_label.isEmpty() && low_resolution.isEmpty())
        return;
    if (!size_label_) {
        size_label_ = new QGraphicsRectItem(this);
        size_label_->setBrush(QColor(255, 255, 255, 215));
        size_label_->setPen(Qt::NoPen);
        // The marks never take mouse presses, which go on to whatever lies beneath them.
        size_label_->setAcceptedMouseButtons(Qt::NoButton);
        size_text_ = new QGraphicsSimpleTextItem(size_label_);
        size_text_->setBrush(QColor(20, 20, 20));
        resolution_mark_ = new QGraphicsPolygonItem(
                QPolygonF({ QPointF(0, -9), QPointF(9, 7), QPointF(-9, 7) }), this);
        resolution_mark_->setBrush(QColor(255, 176, 0));
        resolution_mark_->setPen(QPen(QColor(90, 60, 0), 1));
        resolution_mark_->setAcceptedMouseButtons(Qt::NoButton);
    }
    if (size_text_->text() == size_label && resolution_mark_->toolTip() == low_resolution
        && size_label_->isVisible() == !size_label.isEmpty()
        && resolution_mark_->isVisible() == !low_resolution.isEmpty())
        return;
    size_text_->setText(size_label);
    size_label_->setVisible(!size_label.isEmpty());
    resolution_mark_->setToolTip(low_resolution);
    resolution_mark_->setVisible(!low_resolution.isEmpty());
    low_resolution_ = low_resolution;
    update_tooltip();
    place_print_marks();
}

// Since contrast_warning_ starts empty and an unchanged warning returns at once, the mark is first
// made by a non-empty warning; later empty ones only hide it. It is placed here too because a new
// mark has not been placed yet.
void ResizableRectItem::set_contrast_warning(const QString &warning)
{
    if (warning == contrast_warning_)
        return;
    contrast_warning_ = warning;
    if (!contrast_mark_) {
        // A red square, apart from the resolution mark's triangle.
        contrast_mark_ = new QGraphicsPolygonItem(
                QPolygonF({ QPointF(-8, -8), QPointF(8, -8), QPointF(8, 8), QPointF(-8, 8) }),
                this);
        contrast_mark_->setBrush(QColor(220, 40, 40));
        contrast_mark_->setPen(QPen(Qt::white, 2));
        contrast_mark_->setAcceptedMouseButtons(Qt::NoButton);
    }
    contrast_mark_->setToolTip(warning);
    contrast_mark_->setVisible(!warning.isEmpty());
    contrast_mark_->setScale(unit_);
    contrast_mark_->setPos(rect().left(), rect().top());
    update_tooltip();
}

// Joins the non-empty texts, resolution first, one per line; when both are empty the tooltip is
// cleared.
void ResizableRectItem::update_tooltip()
{
    QStringList lines;
    for (const QString &line : { low_resolution_, contrast_warning_ }) {
        if (!line.isEmpty())
            lines.append(line);
    }
    setToolTip(lines.join(QLatin1Char('\n')));
}

QString ResizableRectItem::size_label_text() const
{
    return size_label_ && size_label_->isVisible() ? size_text_->text() : QString();
}

bool ResizableRectItem::shows_resolution_mark() const
{
    return resolution_mark_ && resolution_mark_->isVisible();
}

// Checking size_label_ is enough because the triangle is made with it. Scales and offsets are
// multiplied by unit_, so below 1:1 the label still sits 3 screen pixels in from and 4 below the
// bottom left corner. The triangle is centred on the top right corner.
void ResizableRectItem::place_print_marks()
{
    if (!size_label_)
        return;
    const QRectF r = rect();
    const QRectF text = size_text_->boundingRect();
    size_label_->setRect(text.adjusted(-3, -1, 3, 1));
    size_text_->setPos(0, 0);
    size_label_->setScale(unit_);
    size_label_->setPos(r.left() + 3 * unit_, r.bottom() + 4 * unit_);
    resolution_mark_->setScale(unit_);
    resolution_mark_->setPos(r.right(), r.top());
}

std::optional<int> ResizableRectItem::handle_at(const QPointF &point) const
{
    return handle_at_point(handles, point);
}

// Compares the derived unit, not the scale, so zooming among scales of 1:1 or more causes no
// rebuild.
void ResizableRectItem::set_view_scale(double view_scale)
{
    const double unit = handle_unit(view_scale);
    if (unit == unit_)
        return;
    unit_ = unit;
    update_handles_pos();
    update();
}

// Must cover all that paint() draws: the outline widened by unit_ (pen 2 at unit 4 reaches 4 units
// out), a pinned outline whose corners may lie outside the rectangle, and every handle, including
// the rotate square above the top.
QRectF ResizableRectItem::boundingRect() const
{
    QRectF bounds = QGraphicsRectItem::boundingRect();
    // The outline drawn wider than the pen below 1:1.
    const double half = pen().widthF() * unit_ / 2.0;
    bounds = bounds.united(rect().adjusted(-half, -half, half, half));
    if (corners_)
        bounds = bounds.united(outline().boundingRect().adjusted(-half, -half, half, half));
    for (const QRectF &square : handles)
        bounds = bounds.united(square);
    return bounds;
}

// The hit area includes every handle square, so a press on the rotate handle, outside the box,
// still reaches the item.
QPainterPath ResizableRectItem::shape() const
{
    QPainterPath path;
    if (corners_)
        path.addPolygon(outline());
    else
        path.addRect(rect());
    for (const QRectF &square : handles)
        path.addRect(square);
    // Winding fill, so a corner square inside the rectangle does not punch a hole in the shape.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// `event->pos()` is in item coordinates, as the squares are; the cursor depends on position alone,
// whether or not the box is selected.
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

// A pinned box draws its polygon with the widened pen itself, while an unpinned one lets the base
// class draw its rectangle. Handles appear only while the box is selected, and the rotate circle
// is joined by a line to the middle of the rectangle's top edge, pinned or not.
void ResizableRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                              QWidget *widget)
{
    if (corners_) {
        painter->save();
        QPen outline_pen = pen();
        if (unit_ > 1.0)
            outline_pen.setWidthF(pen().widthF() * unit_);
        painter->setPen(outline_pen);
        painter->setBrush(brush());
        painter->drawPolygon(outline());
        painter->restore();
    } else {
        QGraphicsRectItem::paint(painter, option, widget);
    }
    if (unit_ > 1.0 && pen().style() != Qt::NoPen && !corners_) {
        // Below 1:1 the outline keeps its width on the screen: drawn again, wider, over the one
        // the base class drew in the pen's own width.
        painter->save();
        QPen wide = pen();
        wide.setWidthF(pen().widthF() * unit_);
        painter->setPen(wide);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect());
        painter->restore();
    }
    if (!isSelected())
        return;
    painter->save();
    painter->setBrush(QColor(255, 255, 255, 200));
    // Not cosmetic, so the width is in item units, and the factor unit_ keeps it one screen pixel
    // wide below 1:1.
    QPen pen(QColor(0, 0, 0), HANDLE_PEN_WIDTH * unit_);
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
    // ItemPositionChange arrives before the move takes effect.
    if (change == QGraphicsItem::ItemPositionChange)
        update_handles_pos();
    // A box put on a canvas takes the view's scale at once; the view tells it of later changes.
    if (change == QGraphicsItem::ItemSceneHasChanged)
        set_view_scale(view_scale_of(scene()));
    return QGraphicsRectItem::itemChange(change, value);
}

void ResizableRectItem::set_corners(const std::optional<Quad> &corners)
{
    // A quad that is_convex_quad() rejects is dropped without a word, leaving the corners as they
    // were; set_scene_corners() finds this out by comparing. None is always accepted and returns
    // the box to its rectangle.
    if (corners && !is_convex_quad(*corners))
        return;
    corners_ = corners;
    update_handles_pos();
    update();
}

namespace {

// Exact comparison, with no tolerance.
bool same(const Quad &a, const Quad &b)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y())
            return false;
    return true;
}

} // namespace

// The memo is cleared first, so a refused or cleared set leaves none behind. The corners are
// remembered only when set_corners() took them unchanged.
void ResizableRectItem::set_scene_corners(const std::optional<Quad> &corners)
{
    given_.reset();
    if (!corners) {
        set_corners(std::nullopt);
        return;
    }
    Quad local;
    for (std::size_t i = 0; i < 4; ++i)
        local[i] = mapFromScene((*corners)[i]);
    set_corners(local);
    if (corners_ && same(*corners_, local))
        given_ = GivenCorners { *corners, local, sceneTransform() };
}

std::optional<Quad> ResizableRectItem::scene_corners() const
{
    if (!corners_)
        return std::nullopt;
    // The scene corners come back as given only while the item corners and the scene transform are
    // exactly as when they were set; otherwise each corner is mapped afresh.
    if (given_ && same(given_->item, *corners_) && given_->transform == sceneTransform())
        return given_->scene;
    Quad scene;
    for (std::size_t i = 0; i < 4; ++i)
        scene[i] = mapToScene((*corners_)[i]);
    return scene;
}

Quad ResizableRectItem::rectangle_quad() const
{
    const QRectF r = rect();
    return { r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft() };
}

QPolygonF ResizableRectItem::outline() const
{
    // Four points, left open: drawPolygon() joins the last one to the first.
    const Quad quad = corners_ ? *corners_ : rectangle_quad();
    return QPolygonF({ quad[0], quad[1], quad[2], quad[3] });
}

// False, with nothing changed, when the box is not pinned, when `handle` is not a corner handle
// (for example the rotate handle), or when the move function gives no quad.
bool ResizableRectItem::drag_corner(int handle, const QPointF &item_pos, bool parallel)
{
    const std::optional<int> corner = corner_of_handle(handle);
    if (!corners_ || !corner)
        return false;
    const std::optional<Quad> moved = parallel
            ? with_corner_moved_parallel(*corners_, *corner, item_pos)
            : with_corner_moved(*corners_, *corner, item_pos);
    if (!moved)
        return false;
    set_corners(moved);
    return true;
}

void ResizableRectItem::set_logo_pixmap(const std::optional<QPixmap> &pixmap)
{
    logo_pixmap_original = pixmap;
    update_logo_item();
}

// Each setter reads the other's stored flag, so the two may be called in either order.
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

// The scaled pixmap is cached by the source's cacheKey() and the size it was made at, so a move
// with the same rectangle and zoom only places it again. The pixmap is laid onto the outline for a
// pinned box, unless forms_rectangle() holds for the rectangle's centre and size. Otherwise it is
// centred when made at the box's size, or stretched onto its fitted rectangle when made smaller.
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
    // Below 1:1 the preview is made at the size it has on the screen, and stretched back to the
    // box: a resize step at 1/7 then scales 1/49 of the pixels, and the view draws a pixmap that
    // needs no further shrinking. At 1:1 or larger it is made at the box's size, as it is shown.
    const QSize made = unit_ > 1.0
            ? QSize(std::max(1, static_cast<int>(std::ceil(target.width() / unit_))),
                    std::max(1, static_cast<int>(std::ceil(target.height() / unit_))))
            : target;
    if (made != preview_target || logo_pixmap_original->cacheKey() != preview_source_key) {
        logo_item->setPixmap(
                logo_pixmap_original->scaled(made, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        preview_source_key = logo_pixmap_original->cacheKey();
        preview_target = made;
    }
    const QPixmap &scaled = logo_item->pixmap();
    if (corners_ && !forms_rectangle(*corners_, rect().center(), rect().size(), 0.0)) {
        // Pinned: the logo's rectangle laid onto the corners, as the export lays it.
        QTransform onto;
        // A QPolygonF made from a rectangle is closed, with five points, and quadToQuad() needs
        // four. If the mapping fails, the code falls through to rectangular placement.
        const QPolygonF from(QRectF(0, 0, scaled.width(), scaled.height()));
        if (QTransform::quadToQuad(from.mid(0, 4), outline(), onto)) {
            logo_item->setOffset(0, 0);
            logo_item->setTransform(onto);
            return;
        }
    }
    if (made == target) {
        logo_item->setTransform(QTransform());
        logo_item->setOffset(r.center().x() - scaled.width() / 2.0,
                             r.center().y() - scaled.height() / 2.0);
        return;
    }
    // Where the preview made at the box's size would lie.
    const QRectF shown = preview_geometry(logo_pixmap_original->size(), r);
    logo_item->setOffset(0, 0);
    logo_item->setTransform(QTransform(shown.width() / std::max(1, scaled.width()), 0, 0,
                                       shown.height() / std::max(1, scaled.height()), shown.x(),
                                       shown.y()));
}

// The centre is mapped to the scene, while size and rotation stay unrotated item values;
// shown_file is not stored, only logo_path.
PlacementData placement_from_item(const ResizableRectItem &item)
{
    const QRectF rect = item.rect();
    PlacementData record { item.slot_id,   item.mapToScene(rect.center()),
                           rect.size(),    item.rotation(),
                           item.logo_path, item.print };
    record.corners = item.scene_corners();
    record.variant = item.variant;
    return record;
}

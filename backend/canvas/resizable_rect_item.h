#pragma once

// A placement box on the canvas: a rectangle with four corner handles and a rotate handle, a slot
// number, an assigned logo and an optional semi-transparent preview of that logo.

#include "model/placement.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QMap>
#include <QPixmap>

#include <optional>

class ResizableRectItem : public QGraphicsRectItem
{
public:
    static constexpr double HANDLE_SIZE = 8.0;
    static constexpr double HANDLE_MARGIN = 0.0;
    static constexpr int HANDLE_TOP_LEFT = 1;
    static constexpr int HANDLE_TOP_RIGHT = 2;
    static constexpr int HANDLE_BOTTOM_LEFT = 3;
    static constexpr int HANDLE_BOTTOM_RIGHT = 4;
    static constexpr int HANDLE_ROTATE = 5;
    static constexpr double MIN_SIDE = 10.0;

    enum { Type = UserType + 1 };
    int type() const override { return Type; }

    ResizableRectItem(const QRectF &rect, const QString &logo_path, int slot_id);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

    void update_handles_pos();
    [[nodiscard]] std::optional<int> handle_at(const QPointF &point) const;
    void interactive_resize(const QPointF &mouse_pos, bool keep_aspect);
    [[nodiscard]] double angle_to(const QPointF &item_pos) const;

    void set_logo_pixmap(const std::optional<QPixmap> &pixmap);
    void set_preview_enabled(bool enabled);
    // While the printed preview (canvas/fabric_preview.h) shows this box, its plain logo hides.
    void set_printed_preview_shown(bool shown);
    void update_logo_item();

    QString logo_path;
    int slot_id;
    PrintSettings print; // how the logo is printed (Flat, Fabric, opacity)
    QMap<int, QRectF> handles;
    std::optional<int> handle_selected;
    std::optional<QRectF> mouse_press_rect;
    double rotate_offset = 0.0;
    std::optional<QPixmap> logo_pixmap_original;
    QGraphicsPixmapItem *logo_item = nullptr; // child, owned by this item
    bool preview_enabled = false;
    bool printed_preview_shown = false;

private:
    // What the preview was last scaled for: a move changes neither, so dragging a box does not
    // rescale its logo at every step.
    qint64 preview_source_key = 0;
    QSize preview_target;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

// The box read as a record: centre of its rectangle mapped to the scene, unrotated size, rotation
// and logo. Defined with the placement store.
[[nodiscard]] PlacementData placement_from_item(const ResizableRectItem &item);

// Handle squares of a rectangle, ids 1 to 5 (see HANDLE_*).
[[nodiscard]] QMap<int, QRectF> handle_rects(const QRectF &rect);

// The first handle id, in ascending order, whose square contains `point` (edges included).
[[nodiscard]] std::optional<int> handle_at_point(const QMap<int, QRectF> &handles,
                                                 const QPointF &point);

// The rectangle a corner drag produces, from the rectangle at the press, the grabbed corner
// handle and the pointer (all in item coordinates).
[[nodiscard]] QRectF resized_rect(const QRectF &press_rect, int handle, const QPointF &mouse_pos,
                                  bool keep_aspect);

// Degrees of the direction from `center` to `point` in scene coordinates: 0 straight up, 90 to the
// right, 180 below, 270 to the left (values in (-90, 270]).
[[nodiscard]] double angle_between(const QPointF &center, const QPointF &point);

// The preview pixmap's size and offset for a logo of `logo_size` in a box rectangle `rect`.
[[nodiscard]] QRectF preview_geometry(const QSizeF &logo_size, const QRectF &rect);

#pragma once

// A placement box on the canvas: a rectangle with four corner handles and a rotate handle, a slot
// number, an assigned logo and an optional semi-transparent preview of that logo.

#include "model/placement.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMap>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>

#include <optional>

class QGraphicsScene;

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
    // Width of the slot-colour outline and of the handles' own outline, in pixels at 1:1.
    static constexpr double OUTLINE_WIDTH = 2.0;
    static constexpr double HANDLE_PEN_WIDTH = 1.0;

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

    // The view's scale (screen pixels per scene unit). Below 1:1 the handles, the rotate handle's
    // distance and line, and the outline grow in item units so that they keep their size on the
    // screen; at 1:1 or larger they are exactly their item-unit sizes.
    void set_view_scale(double view_scale);
    // Item units per pixel of a handle at the current view scale (1 at 1:1 or larger).
    [[nodiscard]] double screen_unit() const { return unit_; }

    // Corner-pinned: the logo's corners in item coordinates (Quad order), a convex shape; none
    // for the rectangle. The rectangle stays the one the pinned box was made from.
    [[nodiscard]] const std::optional<Quad> &corners() const { return corners_; }
    void set_corners(const std::optional<Quad> &corners);
    // The same in scene coordinates: set_scene_corners() maps them into the item, and
    // scene_corners() gives back exactly what was set while neither the corners nor the box's
    // place and turn have changed since (mapping there and back would change the last digits).
    void set_scene_corners(const std::optional<Quad> &corners);
    [[nodiscard]] std::optional<Quad> scene_corners() const;
    // The corners of the box's own rectangle, in item coordinates.
    [[nodiscard]] Quad rectangle_quad() const;
    // What the box's outline goes round, in item coordinates: the corners, or the rectangle.
    [[nodiscard]] QPolygonF outline() const;
    // Drags corner handle `handle` (HANDLE_TOP_LEFT to HANDLE_BOTTOM_RIGHT) of a pinned box to
    // `item_pos`, keeping a parallelogram when `parallel`; a shape that would be concave or
    // cross itself is refused and the corner stays where it was. Whether it moved.
    bool drag_corner(int handle, const QPointF &item_pos, bool parallel);

    void set_logo_pixmap(const std::optional<QPixmap> &pixmap);
    void set_preview_enabled(bool enabled);
    // While the printed preview (canvas/fabric_preview.h) shows this box, its plain logo hides.
    void set_printed_preview_shown(bool shown);
    void update_logo_item();

    // What the box shows beside it on a calibrated product: its print size under it (empty:
    // none), and an amber mark at its top right corner with `low_resolution` as its tooltip and
    // the box's (empty: no mark). Both keep their size on the screen.
    void set_print_marks(const QString &size_label, const QString &low_resolution);
    [[nodiscard]] QString size_label_text() const;
    [[nodiscard]] bool shows_resolution_mark() const;
    // A red mark at the box's top left corner with `warning` as its tooltip and the box's: the
    // logo variant it prints hardly reads on the garment (empty: no mark).
    void set_contrast_warning(const QString &warning);
    [[nodiscard]] QString contrast_warning() const { return contrast_warning_; }

    QString logo_path;
    int slot_id;
    PrintSettings print; // how the logo is printed (Flat, Fabric, opacity)
    VariantPin variant = VariantPin::Automatic; // which variant of a logo with variants it prints
    // The file the box shows: a variant of `logo_path` chosen for the garment under it, or empty
    // for `logo_path` itself. Shown only, never saved: the record keeps `logo_path`.
    QString shown_file;
    [[nodiscard]] const QString &shown_logo() const
    {
        return shown_file.isEmpty() ? logo_path : shown_file;
    }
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
    double unit_ = 1.0;
    std::optional<Quad> corners_;
    // What set_scene_corners() was given, with the item corners and the transform it made them
    // with.
    struct GivenCorners
    {
        Quad scene;
        Quad item;
        QTransform transform;
    };
    std::optional<GivenCorners> given_;
    QGraphicsRectItem *size_label_ = nullptr; // child: a backing with the size's text in it
    QGraphicsSimpleTextItem *size_text_ = nullptr;
    QGraphicsPolygonItem *resolution_mark_ = nullptr; // child
    QGraphicsPolygonItem *contrast_mark_ = nullptr; // child
    QString low_resolution_;
    QString contrast_warning_;
    void update_tooltip();
    void place_print_marks();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
};

// The box read as a record: centre of its rectangle mapped to the scene, unrotated size, rotation,
// logo, print settings and, when pinned, its corners mapped to the scene.
[[nodiscard]] PlacementData placement_from_item(const ResizableRectItem &item);

// Handle squares of a rectangle, ids 1 to 5 (see HANDLE_*), with every length of the handles
// (side, margin, the rotate handle's distance) multiplied by `unit`.
[[nodiscard]] QMap<int, QRectF> handle_rects(const QRectF &rect, double unit = 1.0);

// Item units that one screen pixel of a handle or outline takes at `view_scale` screen pixels per
// scene unit: 1 at 1:1 or larger, so those are drawn as they are; 1 / view_scale below it.
[[nodiscard]] double handle_unit(double view_scale);

// The scale (screen pixels per scene unit) of the first view showing `scene`; 1 without one.
[[nodiscard]] double view_scale_of(const QGraphicsScene *scene);

// Handle squares of a pinned box: ids 1 to 4 centred on its corners (HANDLE_TOP_LEFT on corner 0,
// HANDLE_TOP_RIGHT on 1, HANDLE_BOTTOM_RIGHT on 2, HANDLE_BOTTOM_LEFT on 3), and the rotate
// handle above the rectangle `rect` as handle_rects() puts it.
[[nodiscard]] QMap<int, QRectF> corner_handle_rects(const Quad &corners, const QRectF &rect,
                                                    double unit = 1.0);

// Which corner (Quad index) a corner handle id moves; none for another id.
[[nodiscard]] std::optional<int> corner_of_handle(int handle);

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

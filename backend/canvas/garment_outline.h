#pragma once

// The "Show Garment" outline on the canvas: the current product's garment box, whose edges and
// corners the user drags to correct it. Only a thin band along its edges takes the pointer, so a
// click inside the garment still reaches the photo and the boxes; the drag follows the pointer
// live and, at release, hands the new box (in the photo's pixels) to the editor, which records it.
// The pure geometry of a drag is the free functions below.

#include <QGraphicsRectItem>
#include <QPointF>
#include <QRectF>

#include <functional>

// Which edges of the outline a pointer grabs: one side, or two meeting at a corner.
enum GarmentEdge : int {
    GARMENT_NO_EDGE = 0,
    GARMENT_LEFT = 1,
    GARMENT_TOP = 2,
    GARMENT_RIGHT = 4,
    GARMENT_BOTTOM = 8,
};

// The smallest side, in the photo's pixels, a dragged garment box keeps.
inline constexpr double MIN_GARMENT_SIDE = 8.0;
// How far from an edge, in screen pixels, the pointer still grabs it.
inline constexpr double GARMENT_GRAB_REACH = 5.0;

// The edges of `box` within `reach` of `point` (a GarmentEdge combination; a corner where two
// meet). Where both opposite sides are within reach (a thin box) the nearer one wins. Points
// further than `reach` outside the box grab nothing.
[[nodiscard]] int garment_edges_at(const QRectF &box, const QPointF &point, double reach);

// `start` with the edges named by `edges` moved by `delta`, each stopped at the photo's border
// and `min_side` before its opposite edge. `start` is first brought inside `photo`; an edge that
// cannot move without breaking those limits stays where it is.
[[nodiscard]] QRectF garment_dragged(const QRectF &start, int edges, const QPointF &delta,
                                     const QRectF &photo, double min_side = MIN_GARMENT_SIDE);

// The pointer shown over `edges`; the arrow over none.
[[nodiscard]] Qt::CursorShape garment_edge_cursor(int edges);

class GarmentOutline : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 0x6a1 };

    // How the outline is drawn: the whole photo standing in, a found box, a corrected box.
    enum class Look { WholePhoto, Found, Corrected };

    // `corrected` receives the box a drag ended with, in the scene's (the photo's) pixels.
    explicit GarmentOutline(std::function<void(const QRectF &)> corrected);

    [[nodiscard]] int type() const override { return Type; }

    // The box to show and how; a drag in progress keeps its own until it ends.
    void show_box(const QRectF &box, Look look);
    [[nodiscard]] Look look() const { return look_; }
    // The view's scale (screen pixels per scene unit): the band that grabs the edges keeps its
    // width on screen.
    void set_view_scale(double view_scale);
    [[nodiscard]] bool dragging() const { return drag_edges_ != GARMENT_NO_EDGE; }

    [[nodiscard]] QRectF boundingRect() const override;
    [[nodiscard]] QPainterPath shape() const override;
    [[nodiscard]] bool contains(const QPointF &point) const override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // The grab band's half width in scene units.
    [[nodiscard]] double reach() const;
    [[nodiscard]] QRectF photo() const;

    std::function<void(const QRectF &)> corrected_;
    Look look_ = Look::WholePhoto;
    double view_scale_ = 1.0;
    int drag_edges_ = GARMENT_NO_EDGE;
    QPointF press_;
    QRectF drag_start_;
};

#pragma once

// The canvas: shows the current product with its placement boxes, fits it to the view until the
// user zooms, draws new boxes in draw mode and reports mouse gestures that changed the boxes.

#include "model/placement.h"

#include <QGraphicsRectItem>
#include <QGraphicsView>

#include <functional>
#include <optional>
#include <tuple>

class ResizableRectItem;

// One box as the edit tracking compares it: slot, centre x, centre y, width, height and rotation
// (rounded to three decimals), logo path, and a pinned box's corners in item coordinates (rounded
// likewise, empty when not pinned).
using SignatureEntry = std::tuple<int, double, double, double, double, double, QString, QString>;
using SceneSignature = QList<SignatureEntry>;

// The sorted signature of every placement box in `scene` (empty for no scene).
[[nodiscard]] SceneSignature signature_of(const QGraphicsScene *scene);

// Rounds to three decimal places, halves away from zero.
[[nodiscard]] double round3(double value);

// The rubber band's rectangle from its start point and the pointer, locked to `ratio` (width over
// height; no value or 0 means 1.0) when `keep_aspect` is set. Normalised.
[[nodiscard]] QRectF rubber_band_rect(const QPointF &start, const QPointF &current,
                                      bool keep_aspect, std::optional<double> ratio);

// The dashed rectangle shown while a box is drawn. It tells its view when it is destroyed, so the
// view never keeps a pointer to an item that a scene clear has already deleted.
class RubberBandItem : public QGraphicsRectItem
{
public:
    explicit RubberBandItem(std::function<void()> on_destroyed);
    ~RubberBandItem() override;
    void forget_owner() { on_destroyed = nullptr; }

private:
    std::function<void()> on_destroyed;
};

class CanvasView : public QGraphicsView
{
    Q_OBJECT
Q_SIGNALS:
    // The context menu was asked for over `box` (selected by then), at `global_pos`.
    void box_menu_requested(ResizableRectItem *box, const QPoint &global_pos);

public:
    using NewPlacementCallback = std::function<void(const QRectF &)>;
    using DeleteSelectedCallback = std::function<void()>;
    using AspectRatioCallback = std::function<std::optional<double>()>;
    using CaptureStateCallback = std::function<UndoSnapshot()>;
    using ChangeFinishedCallback = std::function<void(const UndoSnapshot &)>;

    CanvasView(NewPlacementCallback new_placement_cb, DeleteSelectedCallback delete_selected_cb,
               AspectRatioCallback aspect_ratio_cb, CaptureStateCallback capture_state_cb,
               ChangeFinishedCallback change_finished_cb, QWidget *parent = nullptr);
    ~CanvasView() override;

    void fit_scene();
    void set_auto_fit(bool enabled);
    // Zooms by `factor` about the view's anchor, or back to one scene unit per pixel; both leave
    // fitting to the window.
    void zoom_by(double factor);
    void zoom_one_to_one();
    // Tells every box of the scene (and the garment outline) the view's scale, so their handles,
    // outlines and grab bands keep their size on the screen. Called after every change of the
    // view's transform made here; also before a mouse event, which covers a transform set from
    // outside.
    void sync_box_scale(bool force = true);
    void set_draw_mode(bool enabled);
    void clear_temp();
    [[nodiscard]] SceneSignature scene_signature() const;
    // Drops the snapshot taken at the last press. The window calls it when it clears the canvas:
    // a gesture whose boxes are gone (an Undo pressed mid-drag) must not record the state from
    // before that Undo when its button is released.
    void forget_pre_edit();

    // State read by the window and by tests.
    [[nodiscard]] bool is_draw_mode() const { return draw_mode; }
    [[nodiscard]] bool is_auto_fit() const { return auto_fit; }
    [[nodiscard]] RubberBandItem *rubber_band() const { return temp_item; }
    [[nodiscard]] bool holds_pre_edit_state() const { return pre_edit_state.has_value(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] ResizableRectItem *box_at(const QPoint &view_pos) const;

    NewPlacementCallback new_placement_cb;
    DeleteSelectedCallback delete_selected_cb;
    AspectRatioCallback aspect_ratio_cb;
    CaptureStateCallback capture_state_cb;
    ChangeFinishedCallback change_finished_cb;
    bool draw_mode = false;
    std::optional<QPointF> start_pos;
    RubberBandItem *temp_item = nullptr; // lives in the scene; cleared by its destructor
    std::optional<UndoSnapshot> pre_edit_state;
    std::optional<SceneSignature> pre_edit_signature;
    bool auto_fit = true;
    double box_scale = 1.0; // the scale last given to the boxes
};

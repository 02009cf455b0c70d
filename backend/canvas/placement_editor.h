#pragma once

// The placement editor owns the canvas and the rule that ties it to the document: the current
// product's boxes live on the canvas, every other product's boxes live in `Project::placements`.
// Boxes reach the canvas through one routine (`add_box`) and the canvas reaches the document
// through one routine (`merged_placements`, which `save_current_placements` stores); undo
// snapshots, the project file and the badges all read the document through the latter, so a
// field of a box can never be dropped on one path and kept on another.
//
// It also owns the scene and its view, the selection, the undo and redo histories, the live
// preview switch, the slot colours and the print settings a new box starts with.

#include "canvas/canvas_view.h"
#include "canvas/redo_history.h"
#include "model/logo_variants.h"
#include "model/placement.h"
#include "model/print_size.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>
#include <set>

class FabricPreview;
class GarmentOutline;
class VariantPreview;
class QGraphicsPixmapItem;
class QGraphicsScene;
class ResizableRectItem;
class UserMessages;
struct Project;

// The canvas as it was before a product switch, to be put back when the switch fails.
struct CanvasState
{
    QString path;
    QImage image; // the product image's pixels, shared with its pixmap
    QTransform pixmap_transform;
    Qt::TransformationMode pixmap_mode = Qt::FastTransformation;
    quint64 placeholder_ticket = 0; // the canvas was itself a placeholder
    QRectF scene_rect;
    QList<PlacementData> boxes; // topmost first, as scene_placements() reads them
    bool auto_fit = true;
    QTransform view_transform;
    QPoint scroll;
    QString status;
};

class PlacementEditor : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype UNDO_LIMIT = 50;

    PlacementEditor(Project &project, UserMessages &messages, QObject *parent = nullptr);
    ~PlacementEditor() override;

    // ---- What others plug in (wired once, by the window) ----
    // A logo's preview for a box; no value while it is decoded elsewhere (it arrives later
    // through logo_preview_arrived).
    std::function<std::optional<QPixmap>(const QString &logo_path)> logo_pixmap_source;
    // The active logo's proportions, for drawing a box that keeps them.
    std::function<std::optional<double>()> aspect_ratio_source;
    // Makes `path` the current product without storing the canvas first (Undo and Redo across
    // products); false when it failed to show.
    std::function<bool(const QString &path)> product_switcher;

    // ---- The canvas ----
    [[nodiscard]] QGraphicsScene *scene() const { return scene_; }
    [[nodiscard]] CanvasView *view() const { return view_; }
    [[nodiscard]] FabricPreview *fabric_preview() const { return fabric_preview_; }
    // The logo variant each box shows, chosen off the GUI thread.
    [[nodiscard]] VariantPreview *variant_preview() const { return variant_preview_; }
    // The product on the canvas; empty when none is.
    [[nodiscard]] QString current_image_path() const { return current_; }
    // Every placement box on the canvas, in the scene's default (topmost first) order.
    [[nodiscard]] QList<ResizableRectItem *> scene_boxes() const;
    // Whether `item` is a box that still lives in the scene (compared by address, never followed).
    [[nodiscard]] bool is_live_box(const ResizableRectItem *item) const;
    // The box selected last; check it with is_live_box before following it.
    [[nodiscard]] ResizableRectItem *last_selected_item() const { return last_selected_; }
    void set_last_selected_item(ResizableRectItem *box) { last_selected_ = box; }
    // The selected boxes, the box selected last first.
    [[nodiscard]] QList<ResizableRectItem *> selected_boxes() const;
    // Removes every item from the canvas, forgetting the rubber band and the last selected box.
    void clear_canvas();
    // No product on the canvas and no history: a new document is about to be shown.
    void reset();

    // ---- The one way onto the canvas, and the one way back into the document ----
    ResizableRectItem *add_box(const PlacementData &record, bool select);
    void add_placement_item(const QPointF &center, const QSizeF &size, const QString &logo_path,
                            double rotation, int slot_id, bool select = true,
                            const PrintSettings &print = {});
    // The boxes on the canvas as records, topmost first.
    [[nodiscard]] QList<PlacementData> scene_placements() const;
    // Every product's boxes as they are now: the store, with the current product's read from the
    // canvas.
    [[nodiscard]] PlacementStore merged_placements() const;
    // One product's boxes as they are now (the canvas's for the current product).
    [[nodiscard]] QList<PlacementData> placements_of(const QString &path) const;
    // Brings the store's entry for the current product up to date with the canvas.
    void save_current_placements();

    // ---- Showing a product ----
    // `path` with its full pixels and its stored boxes; `status` goes to the status bar.
    void show_product(const QString &path, const QPixmap &pixmap, const QString &status);
    // `path` drawn from `placeholder` stretched over `size`, its stored boxes in place, until
    // complete_placeholder gives its pixels; `ticket` names this placeholder.
    void show_placeholder(const QString &path, const QImage &placeholder, QSize size,
                          quint64 ticket, const QString &status);
    // The ticket of the placeholder on the canvas, 0 when the canvas shows full pixels.
    [[nodiscard]] quint64 placeholder_ticket() const;
    // The placeholder's full pixels; the boxes stay as they are, edits included.
    void complete_placeholder(const QImage &image);
    [[nodiscard]] CanvasState capture_canvas() const;
    // Puts back a canvas captured before, with its product current again.
    void restore_canvas(const CanvasState &state);

    // ---- Slots ----
    [[nodiscard]] std::set<int> current_slot_ids() const;
    [[nodiscard]] int next_slot_id() const;
    [[nodiscard]] QColor slot_color(int slot_id) const;
    [[nodiscard]] const QList<QColor> &slot_colors() const { return slot_colors_; }

    // ---- Undo and redo ----
    [[nodiscard]] UndoSnapshot capture_state() const;
    void push_undo_state(const std::optional<UndoSnapshot> &state);
    void restore_state(UndoSnapshot state);
    void undo_last_action();
    // Brings back what the last Undo took back; a new change recorded since makes it impossible.
    void redo_last_action();
    // Forgets every step of both histories (a new folder, another project).
    void clear_history();
    [[nodiscard]] const QList<UndoSnapshot> &undo_stack() const { return undo_stack_; }
    [[nodiscard]] const RedoHistory &redo_history() const { return redo_history_; }

    // ---- Logos on the boxes ----
    // `logo_path` on `box`, with the slot's outline and the logo's preview as previews show now.
    void show_logo_on_box(ResizableRectItem &box, const QString &logo_path);
    // A logo's preview decoded elsewhere: every box showing that logo shows it.
    void logo_preview_arrived(const QString &logo_path, const QPixmap &pixmap);
    // `file` (a variant of the box's logo; empty: the logo itself) shown on `box`.
    void show_file_on_box(ResizableRectItem &box, const QString &file);
    // The logos' variants of the document.
    [[nodiscard]] const LogoVariantMap &logo_variants() const;

    // ---- Print scale ----
    // The calibration of `path`; nothing when its sizes are shown in pixels.
    [[nodiscard]] std::optional<Calibration> calibration_of(const QString &path) const;
    // Pixels per millimetre of the current product's photo; nothing when it is not calibrated.
    [[nodiscard]] std::optional<double> current_scale() const;
    // The one way a calibration changes: `calibration` for each of `products` (nothing: they show
    // pixels again), as one undo step. A calibration that cannot be kept is refused with its
    // reason, changing none.
    std::optional<QString> set_calibration(const QStringList &products,
                                           const std::optional<Calibration> &calibration);

    // ---- The garment in each photo ----
    // Who sets a garment's box: the detector, or the user correcting it.
    enum class GarmentSource { Detection, User };
    // The garment record of `path`; nothing when none was found or drawn (the whole photo then
    // stands for the garment).
    [[nodiscard]] std::optional<GarmentRecord> garment_of(const QString &path) const;
    // The one way a garment record changes: `box` (fractions of the photo) for each of
    // `products`, or with nothing, no box. From the user: a corrected box (nothing: the
    // correction is dropped), as one undo step. From detection: a found box (nothing: none was
    // found), no undo step, and a product whose box the user corrected keeps it. A box that
    // cannot be kept is refused with its reason, changing none.
    std::optional<QString> set_garment(const QStringList &products,
                                       const std::optional<QRectF> &box, GarmentSource source);
    // "Show Garment": the current product's garment box outlined on the canvas (the whole photo,
    // in another colour, where none was found; a corrected box in a third), over the photo and
    // under the boxes. Dragging its edges corrects the box (one undo step at release).
    void set_garment_shown(bool shown);
    [[nodiscard]] bool garment_shown() const { return garment_shown_; }
    // The outline on the canvas, in the photo's pixels; nothing when none is drawn.
    [[nodiscard]] std::optional<QRectF> garment_outline() const;

    // ---- Live preview, print settings, zoom ----
    void toggle_preview(bool enabled);
    [[nodiscard]] bool preview_enabled() const { return preview_enabled_; }
    // What a new box is printed with: the settings of the box edited last.
    [[nodiscard]] const PrintSettings &last_print_settings() const { return last_print_; }
    void set_last_print_settings(const PrintSettings &print) { last_print_ = print; }
    void zoom_by(double factor);
    void fit_to_window();
    void zoom_one_to_one();

Q_SIGNALS:
    // The boxes or the store may have changed.
    void document_changed();
    // The selection changed (the last selected box is up to date).
    void selection_changed();
    // The view drew a new box's rectangle, or asked to delete the selection.
    void box_drawn(const QRectF &rect);
    void delete_requested();
    void preview_toggled(bool enabled);
    // A product's calibration changed (the current product's scale may be another).
    void calibration_changed();
    // Another product, or none, is on the canvas with its boxes (shown, put back or reset).
    void canvas_replaced();
    // A product's garment record changed (found, corrected, or taken back by Undo).
    void garment_changed();

private:
    void on_selection_changed();
    [[nodiscard]] QGraphicsPixmapItem *product_image_item() const;
    void put_stored_boxes(const QString &path);
    void refresh_garment_outline();
    // The outline dragged to `box` (the photo's pixels): the current product's corrected garment.
    void correct_garment(const QRectF &box);

    Project &project_;
    UserMessages &messages_;
    QGraphicsScene *scene_ = nullptr;
    QPointer<CanvasView> view_; // a widget of the window that shows it
    FabricPreview *fabric_preview_ = nullptr;
    VariantPreview *variant_preview_ = nullptr;
    QString current_;
    ResizableRectItem *last_selected_ = nullptr; // not owned; see is_live_box()
    QList<UndoSnapshot> undo_stack_;
    RedoHistory redo_history_;
    bool preview_enabled_ = false;
    QList<QColor> slot_colors_;
    PrintSettings last_print_;
    bool garment_shown_ = false;
    GarmentOutline *garment_item_ = nullptr; // the scene's; forgotten when it is cleared
};

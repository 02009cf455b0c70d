#pragma once

// The live preview of boxes that are not printed Flat (Fabric, or an opacity below 100 %): the
// current product is rendered by the export's own code at the view's scale, on a worker thread,
// a moment after the canvas stops changing, and the part around each such box is laid over the
// photo. While a box moves, its printed preview hides at once and its plain logo shows instead.

#include "export/mockup_render.h"
#include "model/placement.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class PlacementEditor;
class QGraphicsPixmapItem;
class ResizableRectItem;

// The part of a render of `render_size` that shows a box whose bounding rectangle on the canvas
// is `box_bounds`, on a canvas of `scene_size`, with `margin` canvas pixels around it (where the
// print's folds may reach); empty when it lies outside.
[[nodiscard]] QRect printed_preview_area(const QRectF &box_bounds, QSizeF scene_size,
                                         QSize render_size, double margin);

class FabricPreview : public QObject
{
    Q_OBJECT
public:
    explicit FabricPreview(PlacementEditor &editor);
    ~FabricPreview() override;

    // The canvas changed: printed previews that no longer match their box hide now, and a
    // render follows `delay_ms` after the last change.
    void canvas_changed();
    // Forgets the printed previews without touching them: the scene is about to delete them.
    void forget();
    // Whether a render is waiting or running.
    [[nodiscard]] bool busy() const;
    // Runs the event loop until no render waits or runs; returns whether that happened within
    // `timeout_ms`.
    bool wait_until_idle(int timeout_ms = 30000);
    // How many boxes show their printed preview now.
    [[nodiscard]] int shown() const { return int(overlays.size()); }

    int delay_ms = 200;

private:
    struct Overlay
    {
        const ResizableRectItem *box; // compared by address only; see PlacementEditor::is_live_box
        PlacementData made_for;
        QGraphicsPixmapItem *item;
    };
    struct Rendered
    {
        quint64 generation = 0;
        QImage image; // null: the render failed
        double scale = 1.0;
        QList<std::pair<const ResizableRectItem *, PlacementData>> boxes;
    };

    void render_now();
    void deliver(const Rendered &rendered);
    void remove_overlay(std::size_t index);
    void clear_overlays();

    PlacementEditor &editor;
    QTimer timer;
    quint64 generation = 0;
    bool running = false;
    QString last_signature;
    std::shared_ptr<mockup::LogoCache> logos = std::make_shared<mockup::LogoCache>();
    std::shared_ptr<variant_choice::LogoSamples> variant_samples
            = std::make_shared<variant_choice::LogoSamples>();
    std::vector<Overlay> overlays;
};

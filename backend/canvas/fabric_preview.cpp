/*
 * Keeps printed previews of boxes that are not printed Flat laid over the canvas photo and in step
 * with those boxes. Every scene change drops overlays whose box is gone or changed and restarts a
 * single-shot timer. When it fires, render_now builds a signature of everything the render depends
 * on, stops if it matches the last one, and otherwise starts the export's mockup render on the
 * global thread pool. The result comes back on the GUI thread to deliver, which throws it away if
 * forget bumped the generation, and otherwise cuts the area around each still-matching box out of
 * the render and adds it as a pixmap item. running allows one render at a time, and deliver
 * restarts the timer so changes made meanwhile are picked up.
 */
#include "canvas/fabric_preview.h"

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "imaging/fabric.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

// Example: scene 2000x1000, render 500x250 (sx = sy = 0.25), box (400,200,100,100), margin 10:
// grown (390,190,120,120), in render (97.5,47.5,30,30), aligned to (97,47,31,31), then clipped to
// the render.
QRect printed_preview_area(const QRectF &box_bounds, QSizeF scene_size, QSize render_size,
                           double margin)
{
    // A zero scene size would divide by zero below.
    if (scene_size.width() <= 0 || scene_size.height() <= 0 || render_size.isEmpty())
        return {};
    const double sx = render_size.width() / scene_size.width();
    const double sy = render_size.height() / scene_size.height();
    const QRectF grown = box_bounds.adjusted(-margin, -margin, margin, margin);
    const QRectF in_render(grown.left() * sx, grown.top() * sy, grown.width() * sx,
                           grown.height() * sy);
    return in_render.toAlignedRect() & QRect(QPoint(0, 0), render_size);
}

FabricPreview::FabricPreview(PlacementEditor &editor) : QObject(&editor), editor(editor)
{
    // Each change restarts the single-shot timer, so a render starts delay_ms after the last
    // change.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &FabricPreview::render_now);
    connect(editor.scene(), &QGraphicsScene::changed, this, &FabricPreview::canvas_changed);
}

FabricPreview::~FabricPreview() = default;

void FabricPreview::forget()
{
    overlays.clear();
    // A new generation makes any render still running stale; an empty signature lets the next
    // render run even if nothing changed.
    ++generation;
    last_signature.clear();
}

bool FabricPreview::busy() const
{
    return timer.isActive() || running;
}

bool FabricPreview::wait_until_idle(int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // Runs queued events, so the timer and the worker's delivery can happen; each pass spends at
    // most 20 ms.
    while (busy() && clock.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !busy();
}

void FabricPreview::remove_overlay(std::size_t index)
{
    QGraphicsPixmapItem *item = overlays[index].item;
    // Taken out of the list first; removed from the scene before it is deleted.
    overlays.erase(overlays.begin() + std::ptrdiff_t(index));
    if (editor.scene())
        editor.scene()->removeItem(item);
    delete item;
}

void FabricPreview::clear_overlays()
{
    const QList<ResizableRectItem *> boxes
            = editor.scene() ? editor.scene_boxes() : QList<ResizableRectItem *>();
    // The boxes go back to their plain look.
    for (ResizableRectItem *box : boxes)
        box->set_printed_preview_shown(false);
    while (!overlays.empty())
        remove_overlay(overlays.size() - 1);
}

void FabricPreview::canvas_changed()
{
    if (!editor.scene())
        return;
    const QList<ResizableRectItem *> boxes = editor.scene_boxes();
    // Counts down, so remove_overlay(i) never shifts an entry still to be visited.
    for (std::size_t i = overlays.size(); i-- > 0;) {
        const auto found = std::find(boxes.begin(), boxes.end(), overlays[i].box);
        ResizableRectItem *box = found == boxes.end() ? nullptr : *found;
        // An overlay stays only while its box is in the scene, previews are on, and the box's
        // placement equals the one it was rendered for.
        if (box && editor.preview_enabled() && placement_from_item(*box) == overlays[i].made_for)
            continue;
        if (box)
            box->set_printed_preview_shown(false);
        remove_overlay(i);
        // Forces a new render even if the box returns to the exact place it was rendered for.
        last_signature.clear();
    }
    timer.start(delay_ms);
}

void FabricPreview::render_now()
{
    // While a render runs, its delivery restarts the timer, so this change is still seen.
    if (running)
        return; // looked at again when the running render arrives
    if (!editor.preview_enabled() || editor.current_image_path().isEmpty() || !editor.scene()) {
        clear_overlays();
        last_signature.clear();
        return;
    }
    QList<PlacementData> placements;
    QList<std::pair<const ResizableRectItem *, PlacementData>> printed;
    for (const ResizableRectItem *box : editor.scene_boxes()) {
        const PlacementData placement = placement_from_item(*box);
        placements.append(placement);
        // Every placement goes into the render, but only non-Flat boxes with a logo get an
        // overlay.
        if (!placement.print.prints_flat() && !placement.logo_path.isEmpty())
            printed.append({ box, placement });
    }
    if (printed.isEmpty()) {
        clear_overlays();
        last_signature.clear();
        return;
    }
    // Rendered at the view's scale (never above the photo's own): what the screen can show.
    const double scale = std::clamp(editor.view()->transform().m11(), 0.05, 1.0);
    // Sorted by slot, so the signature does not depend on the scene's item order.
    placements = sorted_by_slot(placements);
    QString signature = editor.current_image_path() + QStringLiteral("\n%1").arg(scale, 0, 'g', 6);
    for (const PlacementData &p : std::as_const(placements))
        signature += QStringLiteral("\n%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 ")
                             .arg(p.slot_id)
                             .arg(p.center.x(), 0, 'g', 10)
                             .arg(p.center.y(), 0, 'g', 10)
                             .arg(p.size.width(), 0, 'g', 10)
                             .arg(p.size.height(), 0, 'g', 10)
                             .arg(p.rotation, 0, 'g', 10)
                             .arg(int(p.print.finish))
                             .arg(p.print.strength)
                             .arg(p.print.opacity)
                             .arg(p.logo_path)
                + QStringLiteral("%1 ").arg(int(p.variant));
    // The logos' variants: the printed preview shows the variant the export prints.
    for (const PlacementData &p : std::as_const(placements)) {
        const LogoVariants variants = editor.logo_variants().value(p.logo_path);
        signature += variants.for_light_garments + QLatin1Char(' ') + variants.for_dark_garments
                + QLatin1Char('|');
    }
    for (const PlacementData &p : std::as_const(placements)) {
        if (p.corners)
            for (const QPointF &corner : *p.corners)
                signature += QStringLiteral(" %1 %2")
                                     .arg(corner.x(), 0, 'g', 10)
                                     .arg(corner.y(), 0, 'g', 10);
        signature += QLatin1Char('|');
    }
    // The overlays added by deliver change the scene too; this check stops that from starting
    // another render.
    if (signature == last_signature)
        return;
    last_signature = signature;

    mockup::Job job;
    job.shirt_path = editor.current_image_path();
    job.placements = placements;
    job.scale = scale;
    job.logos = logos;
    job.variants = editor.logo_variants();
    job.variant_samples = variant_samples;
    Rendered rendered;
    // Each render gets a new generation, which deliver compares with the current one.
    rendered.generation = ++generation;
    rendered.scale = scale;
    rendered.boxes = printed;
    running = true;
    const QPointer<FabricPreview> self(this);
    // The lambda captures copies of job and rendered, and a guarded pointer it does not use on the
    // worker thread.
    QThreadPool::globalInstance()->start([job, rendered, self]() mutable {
        try {
            rendered.image = mockup::render_mockup_image(job).to_qimage();
        } catch (const std::exception &) {
            rendered.image = QImage(); // the plain logos stay; the export will say what is wrong
        }
        // Delivered on the GUI thread, where `self` is looked at (and may have gone).
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, rendered] {
                    if (self)
                        self->deliver(rendered);
                },
                Qt::QueuedConnection);
    });
}

void FabricPreview::deliver(const Rendered &rendered)
{
    running = false;
    // Since render_now returns early while a render runs, the generation changes meanwhile only
    // through forget.
    if (rendered.generation != generation || !editor.scene()) {
        timer.start(delay_ms); // the canvas changed meanwhile: look again
        return;
    }
    // The old overlays go before the new ones come.
    clear_overlays();
    const QSizeF scene_size = editor.scene()->sceneRect().size();
    const QList<ResizableRectItem *> boxes = editor.scene_boxes();
    if (!rendered.image.isNull() && !scene_size.isEmpty()) {
        // Maps render pixels back to scene units; a render at scale 0.5 gives about 2.
        const double sx = scene_size.width() / rendered.image.width();
        const double sy = scene_size.height() / rendered.image.height();
        for (const auto &[made_for_box, placement] : rendered.boxes) {
            const auto found = std::find(boxes.begin(), boxes.end(), made_for_box);
            // A box removed or changed since the render started gets no overlay.
            if (found == boxes.end() || placement_from_item(**found) != placement) {
                last_signature.clear(); // it moved meanwhile: the next render shows it
                continue;
            }
            ResizableRectItem *box = *found;
            // Where the folds may carry the print, and a pixel more for the resampling.
            const double margin = imaging::fold_shift_limit(placement.size.toSize(), 1.0) + 2.0;
            // The outline is mapped to the scene, so the area includes the box's rotation.
            const QRect area = printed_preview_area(box->mapToScene(box->outline()).boundingRect(),
                                                    scene_size, rendered.image.size(), margin);
            if (area.isEmpty())
                continue;
            auto *item = editor.scene()->addPixmap(QPixmap::fromImage(rendered.image.copy(area)));
            item->setTransformationMode(Qt::SmoothTransformation);
            // Example: an area at x 97 with sx 4 is placed at scene x 388 and scaled back up by 4.
            item->setTransform(QTransform::fromScale(sx, sy));
            item->setPos(area.x() * sx, area.y() * sy);
            item->setZValue(0.5); // over the photo, under every box
            // Takes no mouse buttons, so presses reach the boxes and photo below.
            item->setAcceptedMouseButtons(Qt::NoButton);
            box->set_printed_preview_shown(true);
            overlays.push_back({ box, placement, item });
        }
    }
    timer.start(delay_ms); // anything changed while rendering is rendered next
}

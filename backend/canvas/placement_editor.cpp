#include "canvas/placement_editor.h"

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/garment_outline.h"
#include "canvas/resizable_rect_item.h"
#include "canvas/variant_preview.h"
#include "common/user_messages.h"
#include "model/project.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>

#include <algorithm>

namespace {

// The key under which the placeholder on the canvas carries the number of its switch.
constexpr int PLACEHOLDER_TICKET = 0x7016;

void append_limited(QList<UndoSnapshot> &stack, UndoSnapshot state)
{
    stack.append(std::move(state));
    while (stack.size() > PlacementEditor::UNDO_LIMIT)
        stack.removeFirst();
}

} // namespace

PlacementEditor::PlacementEditor(Project &project, UserMessages &messages, QObject *parent)
    : QObject(parent),
      project_(project),
      messages_(messages),
      slot_colors_ { SLOT_COLORS[0], SLOT_COLORS[1], SLOT_COLORS[2] }
{
    scene_ = new QGraphicsScene(this);
    connect(scene_, &QGraphicsScene::selectionChanged, this,
            &PlacementEditor::on_selection_changed);
    view_ = new CanvasView([this](const QRectF &rect) { Q_EMIT box_drawn(rect); },
                           [this] { Q_EMIT delete_requested(); },
                           [this] {
                               return aspect_ratio_source ? aspect_ratio_source()
                                                          : std::optional<double>();
                           },
                           [this] { return capture_state(); },
                           [this](const UndoSnapshot &state) { push_undo_state(state); });
    view_->setScene(scene_);
    fabric_preview_ = new FabricPreview(*this);
    variant_preview_ = new VariantPreview(*this);
    connect(this, &PlacementEditor::canvas_replaced, this,
            &PlacementEditor::refresh_garment_outline);
    connect(this, &PlacementEditor::garment_changed, this,
            &PlacementEditor::refresh_garment_outline);
}

PlacementEditor::~PlacementEditor()
{
    // Destroying the scene destroys the boxes, which changes the selection: nothing may run on
    // that. The scene goes now, while the editor is still whole; the view is a widget and goes
    // with the window that shows it.
    disconnect(scene_, nullptr, this, nullptr);
    fabric_preview_->forget();
    last_selected_ = nullptr;
    if (view_) {
        view_->clear_temp();
        view_->setScene(nullptr);
    }
    delete scene_;
    scene_ = nullptr;
    // A view no window took in is the editor's own.
    if (view_ && !view_->parent())
        delete view_;
}

// ---- The canvas ----

QList<ResizableRectItem *> PlacementEditor::scene_boxes() const
{
    QList<ResizableRectItem *> boxes;
    const QList<QGraphicsItem *> items = scene_->items();
    for (QGraphicsItem *item : items) {
        if (item->type() == ResizableRectItem::Type)
            boxes.append(static_cast<ResizableRectItem *>(item));
    }
    return boxes;
}

bool PlacementEditor::is_live_box(const ResizableRectItem *item) const
{
    if (!item || !scene_)
        return false;
    // Compared by address only: a box that was destroyed is never dereferenced.
    const QList<QGraphicsItem *> items = scene_->items();
    return std::any_of(items.begin(), items.end(), [item](const QGraphicsItem *candidate) {
        return candidate == static_cast<const QGraphicsItem *>(item);
    });
}

QList<ResizableRectItem *> PlacementEditor::selected_boxes() const
{
    QList<ResizableRectItem *> boxes;
    if (!scene_)
        return boxes;
    const QList<QGraphicsItem *> selected = scene_->selectedItems();
    for (QGraphicsItem *item : selected) {
        if (item->type() != ResizableRectItem::Type)
            continue;
        auto *box = static_cast<ResizableRectItem *>(item);
        if (box == last_selected_)
            boxes.prepend(box);
        else
            boxes.append(box);
    }
    return boxes;
}

void PlacementEditor::on_selection_changed()
{
    const QList<QGraphicsItem *> selected = scene_->selectedItems();
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        if ((*it)->type() == ResizableRectItem::Type) {
            last_selected_ = static_cast<ResizableRectItem *>(*it);
            break;
        }
    }
    // An empty selection (a click on the empty canvas) keeps the box selected last.
    Q_EMIT selection_changed();
}

void PlacementEditor::clear_canvas()
{
    // The rubber band goes first, through the view, so the view forgets it before it is destroyed.
    // A snapshot the view holds stays: a product switch does not end the gesture it belongs to.
    view_->clear_temp();
    fabric_preview_->forget();
    scene_->clear();
    garment_item_ = nullptr;
    // Only after the clear: each selected box destroyed by it emits selectionChanged while the
    // others still count as selected, and the handler records one of them as the last selected
    // box just before it is destroyed in turn.
    last_selected_ = nullptr;
}

void PlacementEditor::reset()
{
    // Nothing of the work before may come back: not a gesture's held snapshot either.
    view_->forget_pre_edit();
    clear_canvas();
    current_.clear();
    clear_history();
    Q_EMIT canvas_replaced();
}

// ---- The one way onto the canvas, and the one way back ----

ResizableRectItem *PlacementEditor::add_box(const PlacementData &record, bool select)
{
    const QSizeF size = record.size;
    const QRectF rect(-size.width() / 2.0, -size.height() / 2.0, size.width(), size.height());
    auto *box = new ResizableRectItem(rect, record.logo_path, record.slot_id);
    box->print = record.print;
    box->variant = record.variant;
    box->setZValue(1);
    QPen pen(slot_color(record.slot_id), 2);
    pen.setCosmetic(false);
    box->setPen(pen);
    box->setBrush(QColor(0, 0, 0, 0));
    box->setPos(record.center);
    box->setRotation(record.rotation);
    box->set_scene_corners(record.corners);
    box->set_logo_pixmap(!record.logo_path.isEmpty() && logo_pixmap_source
                                 ? logo_pixmap_source(record.logo_path)
                                 : std::nullopt);
    box->set_preview_enabled(preview_enabled_);
    scene_->addItem(box);
    if (select)
        box->setSelected(true);
    return box;
}

void PlacementEditor::add_placement_item(const QPointF &center, const QSizeF &size,
                                         const QString &logo_path, double rotation, int slot_id,
                                         bool select, const PrintSettings &print)
{
    add_box(PlacementData { slot_id, center, size, rotation, logo_path, print }, select);
}

void PlacementEditor::put_stored_boxes(const QString &path)
{
    // Each added above the ones before, in the order that reads back as the stored list.
    for (const PlacementData &record : bottom_first(project_.placements.value(path)))
        add_box(record, false);
}

QList<PlacementData> PlacementEditor::scene_placements() const
{
    QList<PlacementData> records;
    for (const ResizableRectItem *box : scene_boxes())
        records.append(placement_from_item(*box));
    return records;
}

PlacementStore PlacementEditor::merged_placements() const
{
    PlacementStore store = project_.placements;
    if (!current_.isEmpty())
        store.insert(current_, sorted_by_slot(scene_placements()));
    return store;
}

QList<PlacementData> PlacementEditor::placements_of(const QString &path) const
{
    if (!current_.isEmpty() && path == current_)
        return sorted_by_slot(scene_placements());
    return project_.placements.value(path);
}

void PlacementEditor::save_current_placements()
{
    if (current_.isEmpty())
        return;
    project_.placements.insert(current_, sorted_by_slot(scene_placements()));
}

// ---- Showing a product ----

QGraphicsPixmapItem *PlacementEditor::product_image_item() const
{
    // The product image: the one pixmap item that is not a box's logo preview.
    const QList<QGraphicsItem *> items = scene_->items();
    for (QGraphicsItem *item : items) {
        if (item->type() == QGraphicsPixmapItem::Type && !item->parentItem())
            return static_cast<QGraphicsPixmapItem *>(item);
    }
    return nullptr;
}

void PlacementEditor::show_product(const QString &path, const QPixmap &pixmap,
                                   const QString &status)
{
    current_ = path;
    clear_canvas();
    auto *image_item = new QGraphicsPixmapItem(pixmap);
    image_item->setZValue(0);
    scene_->addItem(image_item);
    scene_->setSceneRect(image_item->boundingRect());
    put_stored_boxes(path);
    view_->set_auto_fit(true);
    messages_.status(status);
    Q_EMIT canvas_replaced();
}

void PlacementEditor::show_placeholder(const QString &path, const QImage &placeholder, QSize size,
                                       quint64 ticket, const QString &status)
{
    current_ = path;
    clear_canvas();
    auto *image_item = new QGraphicsPixmapItem(QPixmap::fromImage(placeholder));
    image_item->setTransform(QTransform::fromScale(double(size.width()) / placeholder.width(),
                                                   double(size.height()) / placeholder.height()));
    image_item->setTransformationMode(Qt::SmoothTransformation);
    image_item->setZValue(0);
    image_item->setData(PLACEHOLDER_TICKET, ticket);
    scene_->addItem(image_item);
    scene_->setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    put_stored_boxes(path);
    view_->set_auto_fit(true);
    messages_.status(status);
    Q_EMIT canvas_replaced();
}

quint64 PlacementEditor::placeholder_ticket() const
{
    const QGraphicsPixmapItem *item = product_image_item();
    return item ? item->data(PLACEHOLDER_TICKET).toULongLong() : 0;
}

void PlacementEditor::complete_placeholder(const QImage &image)
{
    QGraphicsPixmapItem *image_item = product_image_item();
    if (!image_item)
        return;
    image_item->setPixmap(QPixmap::fromImage(image, Qt::NoOpaqueDetection));
    image_item->setTransform(QTransform());
    image_item->setTransformationMode(Qt::FastTransformation);
    image_item->setData(PLACEHOLDER_TICKET, QVariant());
    if (image_item->boundingRect() != scene_->sceneRect()) {
        // The header promised another size (a file replaced meanwhile).
        scene_->setSceneRect(image_item->boundingRect());
        view_->fit_scene();
    }
}

CanvasState PlacementEditor::capture_canvas() const
{
    CanvasState state;
    state.path = current_;
    if (const QGraphicsPixmapItem *image = product_image_item()) {
        state.image = image->pixmap().toImage();
        state.pixmap_transform = image->transform();
        state.pixmap_mode = image->transformationMode();
        state.placeholder_ticket = image->data(PLACEHOLDER_TICKET).toULongLong();
    }
    state.scene_rect = scene_->sceneRect();
    state.boxes = scene_placements();
    state.auto_fit = view_->is_auto_fit();
    state.view_transform = view_->transform();
    state.scroll
            = QPoint(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
    state.status = messages_.current_status();
    return state;
}

void PlacementEditor::restore_canvas(const CanvasState &state)
{
    current_ = state.path;
    clear_canvas();
    if (!state.image.isNull()) {
        auto *restored
                = new QGraphicsPixmapItem(QPixmap::fromImage(state.image, Qt::NoOpaqueDetection));
        restored->setTransform(state.pixmap_transform);
        restored->setTransformationMode(state.pixmap_mode);
        restored->setZValue(0);
        if (state.placeholder_ticket != 0)
            restored->setData(PLACEHOLDER_TICKET, state.placeholder_ticket);
        scene_->addItem(restored);
    }
    scene_->setSceneRect(state.scene_rect);
    // Bottom first, so that each box lies where it lay.
    for (auto record = state.boxes.crbegin(); record != state.boxes.crend(); ++record)
        add_box(*record, false);
    if (state.auto_fit) {
        view_->set_auto_fit(true);
    } else {
        view_->set_auto_fit(false);
        view_->setTransform(state.view_transform);
        view_->horizontalScrollBar()->setValue(state.scroll.x());
        view_->verticalScrollBar()->setValue(state.scroll.y());
    }
    messages_.status(state.status);
    Q_EMIT canvas_replaced();
}

// ---- Slots ----

std::set<int> PlacementEditor::current_slot_ids() const
{
    std::set<int> ids;
    for (const ResizableRectItem *box : scene_boxes())
        ids.insert(box->slot_id);
    return ids;
}

int PlacementEditor::next_slot_id() const
{
    return next_slot_after(current_slot_ids());
}

QColor PlacementEditor::slot_color(int slot_id) const
{
    return slot_color_of(slot_id, slot_colors_);
}

// ---- Undo and redo ----

UndoSnapshot PlacementEditor::capture_state() const
{
    UndoSnapshot state;
    state.current_image_path = current_;
    state.calibrations = project_.calibrations;
    state.garments = project_.garments;
    // The store's entry for the current product may be stale: its latest boxes are on the canvas.
    const PlacementStore store = merged_placements();
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        QList<PlacementData> copies;
        copies.reserve(it.value().size());
        for (const PlacementData &record : it.value())
            copies.append(clone_placement(record));
        state.placements.insert(it.key(), copies);
    }
    return state;
}

void PlacementEditor::push_undo_state(const std::optional<UndoSnapshot> &state)
{
    if (!state)
        return;
    append_limited(undo_stack_, *state);
    // A new change: what was undone before it can no longer be redone.
    redo_history_.clear();
    Q_EMIT document_changed();
}

void PlacementEditor::undo_last_action()
{
    if (undo_stack_.isEmpty()) {
        messages_.info(QStringLiteral("Nothing to undo."));
        return;
    }
    redo_history_.record(capture_state());
    restore_state(undo_stack_.takeLast());
    Q_EMIT document_changed();
}

void PlacementEditor::redo_last_action()
{
    std::optional<UndoSnapshot> state = redo_history_.take();
    if (!state) {
        messages_.info(QStringLiteral("Nothing to redo."));
        return;
    }
    // Not through push_undo_state: that is a new change, and would forget the other redo steps.
    append_limited(undo_stack_, capture_state());
    restore_state(std::move(*state));
    Q_EMIT document_changed();
}

void PlacementEditor::clear_history()
{
    undo_stack_.clear();
    redo_history_.clear();
}

void PlacementEditor::restore_state(UndoSnapshot state)
{
    // A gesture under way (Undo pressed mid-drag) must not record, at its release, the state it
    // saw at its press: that would bring back what this Undo takes away.
    view_->forget_pre_edit();
    project_.placements = std::move(state.placements);
    if (project_.calibrations != state.calibrations) {
        project_.calibrations = std::move(state.calibrations);
        Q_EMIT calibration_changed();
    }
    if (GarmentStore garments = restored_garments(state.garments, project_.garments);
        garments != project_.garments) {
        project_.garments = std::move(garments);
        Q_EMIT garment_changed();
    }
    const QString on_canvas = current_;
    if (state.current_image_path.isEmpty()) {
        current_.clear();
        clear_canvas();
        return;
    }
    // When the product fails to load, now or after its placeholder was shown, the canvas shows
    // the product it showed before and that product stays current: the next save writes these
    // boxes under their own product, never over the snapshot's entry for the one that failed.
    // When that is the very product on the canvas (its file went while it was shown), no product
    // is current: its boxes there are those from before the Undo, and saving them would silently
    // undo it.
    const bool shown = product_switcher && product_switcher(state.current_image_path);
    if (!shown && on_canvas == state.current_image_path)
        current_.clear();
}

// ---- Logos on the boxes ----

void PlacementEditor::show_logo_on_box(ResizableRectItem &box, const QString &logo_path)
{
    box.logo_path = logo_path;
    // Another logo: its own variant is chosen afresh.
    box.shown_file.clear();
    box.set_contrast_warning(QString());
    box.setPen(QPen(slot_color(box.slot_id), 2));
    box.set_logo_pixmap(logo_pixmap_source ? logo_pixmap_source(logo_path) : std::nullopt);
    box.set_preview_enabled(preview_enabled_);
}

void PlacementEditor::logo_preview_arrived(const QString &logo_path, const QPixmap &pixmap)
{
    for (ResizableRectItem *box : scene_boxes()) {
        if (box->shown_logo() == logo_path)
            box->set_logo_pixmap(pixmap);
    }
}

void PlacementEditor::show_file_on_box(ResizableRectItem &box, const QString &file)
{
    box.shown_file = file;
    box.set_logo_pixmap(logo_pixmap_source ? logo_pixmap_source(box.shown_logo()) : std::nullopt);
    box.set_preview_enabled(preview_enabled_);
}

const LogoVariantMap &PlacementEditor::logo_variants() const
{
    return project_.logo_variants;
}

// ---- Live preview and zoom ----

void PlacementEditor::toggle_preview(bool enabled)
{
    preview_enabled_ = enabled;
    for (ResizableRectItem *box : scene_boxes())
        box->set_preview_enabled(enabled);
    fabric_preview_->canvas_changed();
    Q_EMIT preview_toggled(enabled);
}

void PlacementEditor::zoom_by(double factor)
{
    view_->zoom_by(factor);
}

void PlacementEditor::fit_to_window()
{
    view_->set_auto_fit(true);
}

void PlacementEditor::zoom_one_to_one()
{
    view_->zoom_one_to_one();
}

// ---- Print scale ----

std::optional<Calibration> PlacementEditor::calibration_of(const QString &path) const
{
    const auto found = project_.calibrations.constFind(path);
    if (found == project_.calibrations.cend())
        return std::nullopt;
    return *found;
}

std::optional<double> PlacementEditor::current_scale() const
{
    const std::optional<Calibration> calibration = calibration_of(current_);
    return calibration ? pixels_per_mm(*calibration) : std::nullopt;
}

std::optional<QString>
PlacementEditor::set_calibration(const QStringList &products,
                                 const std::optional<Calibration> &calibration)
{
    if (calibration) {
        if (const QString problem = calibration_problem(*calibration); !problem.isEmpty())
            return problem;
    }
    QMap<QString, Calibration> changed = project_.calibrations;
    for (const QString &path : products) {
        if (path.isEmpty())
            continue;
        if (calibration)
            changed.insert(path, *calibration);
        else
            changed.remove(path);
    }
    if (changed == project_.calibrations)
        return std::nullopt;
    // One undo step, like any change of the document.
    push_undo_state(capture_state());
    project_.calibrations = std::move(changed);
    Q_EMIT calibration_changed();
    Q_EMIT document_changed();
    return std::nullopt;
}

std::optional<GarmentRecord> PlacementEditor::garment_of(const QString &path) const
{
    const auto found = project_.garments.constFind(path);
    if (found == project_.garments.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> PlacementEditor::set_garment(const QStringList &products,
                                                    const std::optional<QRectF> &box,
                                                    GarmentSource source)
{
    if (box) {
        if (const QString problem = garment_box_problem(*box); !problem.isEmpty())
            return problem;
    }
    const bool by_user = source == GarmentSource::User;
    GarmentStore changed = project_.garments;
    for (const QString &path : products) {
        if (path.isEmpty())
            continue;
        const auto held = changed.constFind(path);
        // Detection never replaces what the user drew.
        if (!by_user && held != changed.cend() && held->corrected)
            continue;
        if (box)
            changed.insert(path, GarmentRecord { *box, by_user });
        else
            changed.remove(path);
    }
    if (changed == project_.garments)
        return std::nullopt;
    // The user's change is one undo step; a box found is no change of the user's.
    if (by_user)
        push_undo_state(capture_state());
    project_.garments = std::move(changed);
    Q_EMIT garment_changed();
    if (by_user)
        Q_EMIT document_changed();
    return std::nullopt;
}

void PlacementEditor::set_garment_shown(bool shown)
{
    garment_shown_ = shown;
    refresh_garment_outline();
}

std::optional<QRectF> PlacementEditor::garment_outline() const
{
    if (!garment_item_)
        return std::nullopt;
    return garment_item_->rect();
}

void PlacementEditor::refresh_garment_outline()
{
    const QRectF photo = scene_->sceneRect();
    if (!garment_shown_ || current_.isEmpty() || photo.isEmpty()) {
        delete garment_item_;
        garment_item_ = nullptr;
        return;
    }
    if (!garment_item_) {
        garment_item_ = new GarmentOutline([this](const QRectF &box) { correct_garment(box); });
        garment_item_->setZValue(0.75); // over the photo and the Fabric preview, under every box
        garment_item_->set_view_scale(view_scale_of(scene_));
        scene_->addItem(garment_item_);
    }
    const std::optional<GarmentRecord> record = garment_of(current_);
    using Look = GarmentOutline::Look;
    garment_item_->show_box(garment_in_pixels(project_.garments, current_, photo.size()),
                            !record                     ? Look::WholePhoto
                                    : record->corrected ? Look::Corrected
                                                        : Look::Found);
}

void PlacementEditor::correct_garment(const QRectF &box)
{
    const QRectF photo = scene_->sceneRect();
    if (current_.isEmpty() || photo.isEmpty())
        return;
    const QRectF fractions((box.left() - photo.left()) / photo.width(),
                           (box.top() - photo.top()) / photo.height(), box.width() / photo.width(),
                           box.height() / photo.height());
    if (const std::optional<QString> problem
        = set_garment({ current_ }, fractions, GarmentSource::User)) {
        messages_.status(QStringLiteral("The garment's box was not changed: %1").arg(*problem));
        refresh_garment_outline();
    }
}

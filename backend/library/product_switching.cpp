// Product switches that never wait for a photo to decode. A switch shows the product at once:
// the photo decoded ahead when the loader holds it, a small photo decoded on the spot, or else a
// placeholder, the product's thumbnail drawn at the photo's full size so that the boxes (in the
// photo's pixel coordinates) lie where they belong, while the full photo decodes on a worker
// thread. The full pixels then replace the placeholder's under the boxes, which stay as they are,
// edits included. Only the last switch is completed: a photo arriving for a product that is no
// longer on the canvas is only kept for later. A photo that turns out not to decode puts the
// canvas back as it was before the switch, as a load that failed at once would have left it.

#include "canvas/canvas_view.h"
#include "imaging/image.h"
#include "library/list_thumbnails.h"
#include "library/product_loader.h"
#include "library/shared_thumbnails.h"
#include "shell/main_window.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// The key under which the placeholder on the canvas carries the number of its switch.
constexpr int PLACEHOLDER_TICKET = 0x7016;

// The product image on the canvas: the one pixmap item that is not a box's logo preview.
QGraphicsPixmapItem *product_image_item(const QGraphicsScene *scene)
{
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        if (item->type() == QGraphicsPixmapItem::Type && !item->parentItem())
            return static_cast<QGraphicsPixmapItem *>(item);
    }
    return nullptr;
}

QString loading_message(const QString &path)
{
    return QStringLiteral("Loading %1...").arg(QFileInfo(path).fileName());
}

quint64 ticket_of(const QGraphicsPixmapItem *item)
{
    return item ? item->data(PLACEHOLDER_TICKET).toULongLong() : 0;
}

} // namespace

// The canvas as it was before a switch.
struct CanvasSnapshot
{
    QString path;
    QImage image; // the product image's pixels, shared with its pixmap
    QTransform pixmap_transform;
    Qt::TransformationMode pixmap_mode = Qt::FastTransformation;
    QRectF scene_rect;
    QList<PlacementData> boxes; // topmost first, as scene_placements() reads them
    bool auto_fit = true;
    QTransform view_transform;
    QPoint scroll;
    QString status;
    // The canvas was itself a placeholder waiting for this.
    std::shared_ptr<PendingProduct> pending;
};

// A switch whose placeholder is on the canvas while its photo decodes.
struct PendingProduct
{
    quint64 ticket = 0;
    QString path;
    QStringList ahead; // the products to decode ahead of it, nearest first
    // The product's store entry before the switch (none: it had no entry).
    std::optional<QList<PlacementData>> entry_before;
    CanvasSnapshot before;
};

namespace {

CanvasSnapshot capture_canvas(MainWindow &w)
{
    CanvasSnapshot snapshot;
    snapshot.path = w.current_image_path;
    if (const QGraphicsPixmapItem *image = product_image_item(w.scene)) {
        snapshot.image = image->pixmap().toImage();
        snapshot.pixmap_transform = image->transform();
        snapshot.pixmap_mode = image->transformationMode();
        if (w.pending_product && ticket_of(image) == w.pending_product->ticket)
            snapshot.pending = w.pending_product;
    }
    snapshot.scene_rect = w.scene->sceneRect();
    snapshot.boxes = w.scene_placements();
    snapshot.auto_fit = w.view->is_auto_fit();
    snapshot.view_transform = w.view->transform();
    snapshot.scroll
            = QPoint(w.view->horizontalScrollBar()->value(), w.view->verticalScrollBar()->value());
    snapshot.status = w.status->currentMessage();
    return snapshot;
}

} // namespace

ProductLoader &MainWindow::product_loader()
{
    if (!product_loader_) {
        product_loader_ = new ProductLoader({}, this);
        connect(product_loader_, &ProductLoader::finished, this, &MainWindow::on_product_decoded);
    }
    return *product_loader_;
}

bool MainWindow::product_pending() const
{
    return pending_product && ticket_of(product_image_item(scene)) == pending_product->ticket;
}

bool MainWindow::wait_for_product(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (product_pending()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        connect(&product_loader(), &ProductLoader::finished, &loop, &QEventLoop::quit,
                Qt::QueuedConnection);
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, 20), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QStringList MainWindow::products_beside(const QString &path) const
{
    const auto row_of = [this](const QString &product) {
        if (const QListWidgetItem *current = shirt_list->currentItem();
            current && current->data(Qt::UserRole).toString() == product)
            return shirt_list->currentRow();
        for (int i = 0; i < shirt_list->count(); ++i) {
            if (shirt_list->item(i)->data(Qt::UserRole).toString() == product)
                return i;
        }
        return -1;
    };
    const int row = row_of(path);
    // Paging goes on the way it went: from the product the loader last had on the canvas.
    const int before = product_loader_ ? row_of(product_loader_->current_path()) : -1;
    const int step = before >= 0 && row >= 0 ? row - before : 0;
    QStringList beside;
    for (const int ahead : rows_ahead(row, step, shirt_list->count()))
        beside.append(shirt_list->item(ahead)->data(Qt::UserRole).toString());
    return beside;
}

std::optional<QPixmap> MainWindow::held_product_pixmap(const QString &path, QString *damage)
{
    if (!product_loader_)
        return std::nullopt;
    const std::optional<QImage> image = product_loader_->ready(path);
    if (!image)
        return std::nullopt;
    if (damage)
        *damage = damage_of(*image);
    return QPixmap::fromImage(*image, Qt::NoOpaqueDetection);
}

void MainWindow::product_shown(const QString &path, const QSize &size)
{
    // It may hold the last copy of the photo shown before it.
    if (pending_product)
        product_loader().release_later(std::move(pending_product));
    const bool large = qint64(size.width()) * size.height() > instant_decode_pixels;
    if (large || product_loader_)
        product_loader().keep(path, large ? products_beside(path) : QStringList());
}

bool MainWindow::switch_product(const QString &path, bool skip_save)
{
    if (product_loader_ && product_loader_->ready(path))
        return load_shirt_image(path, skip_save);
    // The header alone: a few milliseconds, and the size the placeholder must cover.
    const std::optional<QSize> size = imaging::dimensions(path);
    if (!size || size->isEmpty()
        || qint64(size->width()) * size->height() <= instant_decode_pixels) {
        // Small enough to decode now, or not readable at all (the load reports it).
        return load_shirt_image(path, skip_save);
    }

    auto pending = std::make_shared<PendingProduct>();
    pending->ticket = ++product_ticket;
    pending->path = path;
    pending->before = capture_canvas(*this);
    if (project.placements.contains(path))
        pending->entry_before = project.placements.value(path);
    if (!skip_save)
        save_current_placements();

    // What is at hand: the list's thumbnail, or the shared one on disk, or a plain grey.
    QImage placeholder;
    if (const std::optional<FileStamp> stamp = file_stamp(path); stamp && product_thumbnails_) {
        placeholder = product_thumbnails_->cache().find(path, *stamp).value_or(QImage());
        if (placeholder.isNull())
            placeholder = product_thumbnails_->cache().last_good(path);
    }
    if (placeholder.isNull() && shared_thumbnails) {
        if (const std::optional<qint64> mtime = modification_seconds(path))
            placeholder = shared_thumbnails->find(path, *mtime).image;
    }
    if (placeholder.isNull()) {
        placeholder = QImage(1, 1, QImage::Format_RGB32);
        placeholder.fill(QColor(128, 128, 128));
    }

    current_image_path = path;
    clear_canvas();
    auto *image_item = new QGraphicsPixmapItem(QPixmap::fromImage(placeholder));
    image_item->setTransform(QTransform::fromScale(double(size->width()) / placeholder.width(),
                                                   double(size->height()) / placeholder.height()));
    image_item->setTransformationMode(Qt::SmoothTransformation);
    image_item->setZValue(0);
    image_item->setData(PLACEHOLDER_TICKET, pending->ticket);
    scene->addItem(image_item);
    scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(*size)));

    for (const PlacementData &record : bottom_first(project.placements.value(path)))
        add_placement_item(record.center, record.size, record.logo_path, record.rotation,
                           record.slot_id, false, record.print);
    view->set_auto_fit(true);
    status->showMessage(loading_message(path));

    pending->ahead = products_beside(path);
    pending_product = pending;
    ProductLoader &loader = product_loader();
    loader.request(path);
    loader.keep(path, pending->ahead);
    return true;
}

void MainWindow::on_product_decoded(const QString &path, bool ok)
{
    if (!pending_product || pending_product->path != path)
        return;
    std::shared_ptr<PendingProduct> pending = std::move(pending_product);
    // It may hold the last copy of the photo shown before it.
    const auto release
            = qScopeGuard([this, &pending] { product_loader().release_later(std::move(pending)); });
    if (ticket_of(product_image_item(scene)) != pending->ticket || current_image_path != path)
        return; // the canvas has moved on since
    QGraphicsPixmapItem *image_item = product_image_item(scene);

    if (const std::optional<QImage> image = ok ? product_loader().ready(path) : std::nullopt) {
        // The boxes stay as they are, with whatever was done to them meanwhile.
        image_item->setPixmap(QPixmap::fromImage(*image, Qt::NoOpaqueDetection));
        image_item->setTransform(QTransform());
        image_item->setTransformationMode(Qt::FastTransformation);
        image_item->setData(PLACEHOLDER_TICKET, QVariant());
        if (image_item->boundingRect() != scene->sceneRect()) {
            // The header promised another size (a file replaced meanwhile).
            scene->setSceneRect(image_item->boundingRect());
            view->fit_scene();
        }
        // A damaged photo is shown as far as it decodes; the status bar says the export will
        // refuse it. Whatever a command said meanwhile ("Assigned logo to...") stays.
        const QString damage = damage_of(*image);
        if (!damage.isEmpty())
            status->showMessage(damage);
        else if (status->currentMessage() == loading_message(path))
            status->showMessage(QStringLiteral("Loaded %1").arg(QFileInfo(path).fileName()));
        product_loader().keep(path, pending->ahead);
        return;
    }

    // As a load that failed at once: the canvas is put back as it was before the switch, its
    // product current again, and the failed product's store entry as it was.
    if (pending->entry_before)
        project.placements.insert(path, *pending->entry_before);
    else
        project.placements.remove(path);
    const CanvasSnapshot &before = pending->before;
    current_image_path = before.path;
    clear_canvas();
    if (!before.image.isNull()) {
        auto *restored
                = new QGraphicsPixmapItem(QPixmap::fromImage(before.image, Qt::NoOpaqueDetection));
        restored->setTransform(before.pixmap_transform);
        restored->setTransformationMode(before.pixmap_mode);
        restored->setZValue(0);
        if (before.pending)
            restored->setData(PLACEHOLDER_TICKET, before.pending->ticket);
        scene->addItem(restored);
    }
    scene->setSceneRect(before.scene_rect);
    // Bottom first, so that each box lies where it lay.
    for (auto record = before.boxes.crbegin(); record != before.boxes.crend(); ++record)
        add_placement_item(record->center, record->size, record->logo_path, record->rotation,
                           record->slot_id, false, record->print);
    if (before.auto_fit) {
        view->set_auto_fit(true);
    } else {
        view->set_auto_fit(false);
        view->setTransform(before.view_transform);
        view->horizontalScrollBar()->setValue(before.scroll.x());
        view->verticalScrollBar()->setValue(before.scroll.y());
    }
    status->showMessage(before.status);
    pending_product = before.pending;
    if (pending_product) {
        // That canvas was a placeholder too: its own photo is still wanted.
        product_loader().request(before.path);
        product_loader().keep(before.path, pending_product->ahead);
    } else if (!before.path.isEmpty()) {
        const QSizeF size = before.scene_rect.size();
        product_loader().keep(before.path,
                              size.width() * size.height() > instant_decode_pixels
                                      ? products_beside(before.path)
                                      : QStringList());
    }
    show_error(QStringLiteral("Failed to load image: %1").arg(path));
}

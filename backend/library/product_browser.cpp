#include "library/product_browser.h"

#include "canvas/placement_editor.h"
#include "common/remembered_folders.h"
#include "common/user_messages.h"
#include "imaging/display_read.h"
#include "imaging/image.h"
#include "library/list_thumbnails.h"
#include "library/product_badges.h"
#include "library/product_files.h"
#include "library/product_loader.h"
#include "library/shared_thumbnails.h"
#include "model/project.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QSet>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// A switch whose placeholder is on the canvas while its photo decodes.
struct PendingProduct
{
    quint64 ticket = 0;
    QString path;
    QStringList ahead; // the products to decode ahead of it, nearest first
    // The product's store entry before the switch (none: it had no entry).
    std::optional<QList<PlacementData>> entry_before;
    CanvasState before;
    // The canvas before was itself a placeholder waiting for this.
    std::shared_ptr<PendingProduct> pending_before;
};

namespace {

// The largest value of the "Product Size" slider: thumbnails are made at this size once, from the
// shared 256 px thumbnail, and scaled down for every smaller one.
constexpr int PRODUCT_DECODE_SIDE = 200;

QString loading_message(const QString &path)
{
    return QStringLiteral("Loading %1...").arg(QFileInfo(path).fileName());
}

QString loaded_message(const QString &path)
{
    return QStringLiteral("Loaded %1").arg(QFileInfo(path).fileName());
}

} // namespace

ProductBrowser::ProductBrowser(Project &project, PlacementEditor &editor, UserMessages &messages,
                               QObject *parent)
    : QObject(parent), project_(project), editor_(editor), messages_(messages)
{
    shirt_list_ = new QListWidget;
    shirt_list_->setIconSize(QSize(96, 96));
    shirt_list_->setViewMode(QListView::ListMode);
    shirt_list_->setResizeMode(QListView::Adjust);
    shirt_list_->setMovement(QListView::Static);
    shirt_list_->setSpacing(6);
    shirt_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(shirt_list_, &QListWidget::currentItemChanged, this,
            &ProductBrowser::on_shirt_selected);
    shirt_list_->setStyleSheet(QStringLiteral(
            "QListWidget::item:selected {background: #2f3640;border: 1px solid #39FF14;}"));
    // Each product's badge counts its boxes as they are now: the canvas's for the product shown.
    shirt_list_->setItemDelegate(new ProductBadgeDelegate(shirt_list_, [this](const QString &path) {
        ProductProgress progress = progress_of(editor_.placements_of(path));
        if (low_resolution_source)
            progress.low_resolution = low_resolution_source(path);
        if (low_contrast_source)
            progress.low_contrast = low_contrast_source(path);
        progress.garment_missing = garment_missing(path);
        return progress;
    }));
    connect(this, &ProductBrowser::document_changed, shirt_list_->viewport(),
            qOverload<>(&QWidget::update));

    sort_combo_ = new QComboBox;
    sort_combo_->addItems({ QStringLiteral("Filename"), QStringLiteral("Type") });
    sort_combo_->setMaximumWidth(140);
    connect(sort_combo_, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        project_.products_sort = text;
        apply_sort();
        Q_EMIT document_changed();
    });
    products_view_combo_ = new QComboBox;
    products_view_combo_->addItems({ QStringLiteral("List"), QStringLiteral("Grid") });
    products_view_combo_->setMaximumWidth(140);
    connect(products_view_combo_, &QComboBox::currentTextChanged, this,
            &ProductBrowser::update_products_view_mode);

    products_size_slider_ = new QSlider(Qt::Horizontal);
    products_size_slider_->setRange(64, 200);
    products_size_slider_->setValue(96);
    products_size_slider_->setSingleStep(8);
    products_size_slider_->setPageStep(16);
    connect(products_size_slider_, &QSlider::valueChanged, this,
            &ProductBrowser::update_products_thumbnail_size);

    panel_ = new QWidget;
    auto *layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sort_view_row = new QHBoxLayout;
    sort_view_row->setContentsMargins(0, 0, 0, 0);
    sort_view_row->addWidget(new QLabel(QStringLiteral("Sort")));
    sort_view_row->addWidget(sort_combo_);
    sort_view_row->addSpacing(10);
    sort_view_row->addWidget(new QLabel(QStringLiteral("View")));
    sort_view_row->addWidget(products_view_combo_);
    sort_view_row->addStretch(1);
    layout->addLayout(sort_view_row);
    layout->addWidget(shirt_list_);
    layout->addWidget(new QLabel(QStringLiteral("Product Size")));
    layout->addWidget(products_size_slider_);
}

ProductBrowser::~ProductBrowser() = default;

// ---- The list ----

ListThumbnails &ProductBrowser::product_thumbnails()
{
    if (!product_thumbnails_) {
        if (!shared_thumbnails_)
            shared_thumbnails_ = std::make_shared<const SharedThumbnails>(
                    SharedThumbnailSettings::from_environment());
        product_thumbnails_ = new ListThumbnails(shirt_list_, PRODUCT_DECODE_SIDE,
                                                 shared_thumbnails_->decoder(), this);
        // The garment is found on the thumbnail's reduced decode, on its worker thread.
        ThumbnailCache &cache = product_thumbnails_->cache();
        cache.set_find_garments(true);
        connect(&cache, &ThumbnailCache::decoded, this, &ProductBrowser::offer_garment);
    }
    return *product_thumbnails_;
}

bool ProductBrowser::thumbnails_pending() const
{
    return product_thumbnails_ && product_thumbnails_->pending();
}

void ProductBrowser::set_shared_thumbnails(std::shared_ptr<const SharedThumbnails> shared)
{
    shared_thumbnails_ = std::move(shared);
}

void ProductBrowser::load_shirts()
{
    const QString folder = messages_.prompter().existing_directory(
            messages_.parent(), QStringLiteral("Select Products Folder"),
            chooser_start(ChooserFolder::Products));
    if (folder.isEmpty())
        return;
    load_products_folder(folder);
}

void ProductBrowser::load_products_folder(const QString &folder)
{
    remember_chooser_folder(ChooserFolder::Products, folder);
    QString error;
    const std::optional<QStringList> found = list_product_files(folder, &error);
    if (!found) {
        messages_.error(error);
        return;
    }
    if (found->isEmpty()) {
        messages_.info(QStringLiteral("No JPG/PNG/WEBP images found in that folder."));
        return;
    }

    editor_.save_current_placements();
    project_.products_folder = folder;
    project_.shirt_paths = *found;
    editor_.clear_history();
    // Thumbnails of the folder left behind are not kept; those of a folder loaded again are.
    product_thumbnails().cache().retain_only(project_.shirt_paths);
    apply_sort();
    Q_EMIT document_changed();
}

void ProductBrowser::apply_sort()
{
    if (project_.shirt_paths.isEmpty())
        return;

    QSet<QString> selected_paths;
    const QList<QListWidgetItem *> selected_items = shirt_list_->selectedItems();
    for (const QListWidgetItem *item : selected_items)
        selected_paths.insert(item->data(Qt::UserRole).toString());
    std::optional<QString> current_path;
    if (const QListWidgetItem *current = shirt_list_->currentItem())
        current_path = current->data(Qt::UserRole).toString();

    sort_products(project_.shirt_paths, product_order_from_text(project_.products_sort));

    // Clearing the list and setting its current row would otherwise reach on_shirt_selected
    // and switch products; a rebuild switches at most once, explicitly, below.
    const QSignalBlocker blocker(shirt_list_);
    ListThumbnails &thumbnails = product_thumbnails();
    thumbnails.start_generation();
    shirt_list_->clear();

    for (const QString &path : std::as_const(project_.shirt_paths)) {
        // A thumbnail already cached is not decoded again: its garment is offered here (a
        // project just opened has only the corrected ones).
        if (!project_.garments.contains(path))
            offer_garment(path);
        auto *item = new QListWidgetItem(file_name_of(path));
        item->setData(Qt::UserRole, path);
        if (const std::optional<QString> why = unreadable_name_reason(path)) {
            // Listed, so the user sees it is there, and marked with the reason.
            item->setText(item->text() + QStringLiteral(" (unreadable name)"));
            item->setToolTip(*why);
            item->setForeground(QColor(0x99, 0x99, 0x99));
        }
        shirt_list_->addItem(item);
        thumbnails.show_item(shirt_list_->count() - 1);
        if (selected_paths.contains(path))
            item->setSelected(true);
    }

    if (current_path) {
        // The canvas already shows this product: it only moves to its new row.
        const qsizetype row = project_.shirt_paths.indexOf(*current_path);
        if (row >= 0)
            shirt_list_->setCurrentRow(static_cast<int>(row));
    } else if (shirt_list_->count() > 0) {
        shirt_list_->setCurrentRow(0);
        switch_product(shirt_list_->item(0)->data(Qt::UserRole).toString());
    }
}

void ProductBrowser::on_shirt_selected(QListWidgetItem *current, QListWidgetItem *)
{
    if (!current)
        return;
    // Clicks and keys alike; a big photo shows its placeholder until it has decoded.
    switch_product(current->data(Qt::UserRole).toString());
}

void ProductBrowser::update_products_thumbnail_size(int size)
{
    project_.products_thumbnail_size = size;
    Q_EMIT document_changed();
    shirt_list_->setIconSize(QSize(size, size));
    shirt_list_->setGridSize(QSize(size + 24, size + 24));
    product_thumbnails().refresh_icons();
}

void ProductBrowser::update_products_view_mode(const QString &mode)
{
    project_.products_view = mode;
    Q_EMIT document_changed();
    if (mode == QLatin1String("Grid")) {
        shirt_list_->setViewMode(QListView::IconMode);
        shirt_list_->setResizeMode(QListView::Adjust);
        shirt_list_->setMovement(QListView::Static);
        shirt_list_->setSpacing(8);
    } else {
        shirt_list_->setViewMode(QListView::ListMode);
        shirt_list_->setResizeMode(QListView::Adjust);
        shirt_list_->setMovement(QListView::Static);
        shirt_list_->setSpacing(6);
    }
}

void ProductBrowser::set_current_shirt(const QString &path)
{
    const qsizetype row = project_.shirt_paths.indexOf(path);
    if (row < 0)
        return;
    const QSignalBlocker blocker(shirt_list_);
    shirt_list_->setCurrentRow(static_cast<int>(row));
}

QStringList ProductBrowser::selected_products() const
{
    QStringList products;
    const QList<QListWidgetItem *> selected = shirt_list_->selectedItems();
    products.reserve(selected.size());
    for (const QListWidgetItem *item : selected)
        products.append(item->data(Qt::UserRole).toString());
    return products;
}

void ProductBrowser::show_document()
{
    // The list controls take the document's choices without rebuilding anything yet.
    {
        const QSignalBlocker sort_blocker(sort_combo_);
        const QSignalBlocker view_blocker(products_view_combo_);
        const QSignalBlocker size_blocker(products_size_slider_);
        sort_combo_->setCurrentText(project_.products_sort);
        products_view_combo_->setCurrentText(project_.products_view);
        products_size_slider_->setValue(project_.products_thumbnail_size);
    }
    update_products_view_mode(project_.products_view);
    update_products_thumbnail_size(project_.products_thumbnail_size);
    // The list is rebuilt and its first product shown, as after loading a folder.
    {
        const QSignalBlocker blocker(shirt_list_);
        shirt_list_->clear();
    }
    product_thumbnails().cache().retain_only(project_.shirt_paths);
    if (!project_.shirt_paths.isEmpty())
        apply_sort();
}

// ---- Switching ----

std::optional<QPixmap> ProductBrowser::image_pixmap(const QString &path, QString *error,
                                                    QString *damage)
{
    // The export's own decoder, so the canvas accepts the files the export accepts, applies the
    // stored orientation the same way (a box drawn on the screen lands where the export puts it)
    // and refuses a size past the cap from the header, before allocating.
    QImage image = imaging::read_for_display(path, error, {}, damage);
    if (image.isNull())
        return std::nullopt;
    // Moved in: the image is in a format the pixmap keeps as it is, so it holds the only copy.
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    if (pixmap.isNull())
        return std::nullopt;
    return pixmap;
}

bool ProductBrowser::load_shirt_image(const QString &path, bool skip_save)
{
    if (!skip_save)
        editor_.save_current_placements();

    // A photo decoded ahead is shown as it is; any other is decoded here.
    QString error;
    QString damage;
    std::optional<QPixmap> pixmap = held_product_pixmap(path, &damage);
    if (!pixmap)
        pixmap = image_pixmap(path, &error, &damage);
    if (!pixmap || pixmap->isNull()) {
        // The product that was on the canvas stays current: its boxes are still there and are
        // saved under its own path at the next save, never under the path that failed.
        // A file that has gone needs no more words; any other failure says why after it.
        QString message = QStringLiteral("Failed to load image: %1").arg(path);
        if (!error.isEmpty()
            && (QFileInfo::exists(path) || path.contains(QChar::ReplacementCharacter)))
            message += QStringLiteral("\n\n") + error;
        messages_.error(message);
        return false;
    }
    // A damaged photo is shown as far as it decodes; the status bar says the export will refuse it.
    editor_.show_product(path, *pixmap, damage.isEmpty() ? loaded_message(path) : damage);
    product_shown(path, pixmap->size());
    return true;
}

ProductLoader &ProductBrowser::product_loader()
{
    if (!product_loader_) {
        product_loader_ = new ProductLoader({}, this);
        connect(product_loader_, &ProductLoader::finished, this,
                &ProductBrowser::on_product_decoded);
    }
    return *product_loader_;
}

bool ProductBrowser::product_pending() const
{
    return pending_product_ && editor_.placeholder_ticket() == pending_product_->ticket;
}

bool ProductBrowser::wait_for_product(int timeout_ms)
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

QStringList ProductBrowser::products_beside(const QString &path) const
{
    const auto row_of = [this](const QString &product) {
        if (const QListWidgetItem *current = shirt_list_->currentItem();
            current && current->data(Qt::UserRole).toString() == product)
            return shirt_list_->currentRow();
        for (int i = 0; i < shirt_list_->count(); ++i) {
            if (shirt_list_->item(i)->data(Qt::UserRole).toString() == product)
                return i;
        }
        return -1;
    };
    const int row = row_of(path);
    // Paging goes on the way it went: from the product the loader last had on the canvas.
    const int before = product_loader_ ? row_of(product_loader_->current_path()) : -1;
    const int step = before >= 0 && row >= 0 ? row - before : 0;
    QStringList beside;
    for (const int ahead : rows_ahead(row, step, shirt_list_->count()))
        beside.append(shirt_list_->item(ahead)->data(Qt::UserRole).toString());
    return beside;
}

std::optional<QPixmap> ProductBrowser::held_product_pixmap(const QString &path, QString *damage)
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

void ProductBrowser::product_shown(const QString &path, const QSize &size)
{
    // It may hold the last copy of the photo shown before it.
    if (pending_product_)
        product_loader().release_later(std::move(pending_product_));
    const bool large = qint64(size.width()) * size.height() > instant_decode_pixels_;
    if (large || product_loader_)
        product_loader().keep(path, large ? products_beside(path) : QStringList());
}

bool ProductBrowser::switch_product(const QString &path, bool skip_save)
{
    if (product_loader_ && product_loader_->ready(path))
        return load_shirt_image(path, skip_save);
    // The header alone: a few milliseconds, and the size the placeholder must cover.
    const std::optional<QSize> size = imaging::dimensions(path);
    if (!size || size->isEmpty()
        || qint64(size->width()) * size->height() <= instant_decode_pixels_) {
        // Small enough to decode now, or not readable at all (the load reports it).
        return load_shirt_image(path, skip_save);
    }

    auto pending = std::make_shared<PendingProduct>();
    pending->ticket = ++product_ticket_;
    pending->path = path;
    pending->before = editor_.capture_canvas();
    if (pending_product_ && pending->before.placeholder_ticket == pending_product_->ticket)
        pending->pending_before = pending_product_;
    if (project_.placements.contains(path))
        pending->entry_before = project_.placements.value(path);
    if (!skip_save)
        editor_.save_current_placements();

    // What is at hand: the list's thumbnail, or the shared one on disk, or a plain grey.
    QImage placeholder;
    if (const std::optional<FileStamp> stamp = file_stamp(path); stamp && product_thumbnails_) {
        placeholder = product_thumbnails_->cache().find(path, *stamp).value_or(QImage());
        if (placeholder.isNull())
            placeholder = product_thumbnails_->cache().last_good(path);
    }
    if (placeholder.isNull() && shared_thumbnails_) {
        if (const std::optional<qint64> mtime = modification_seconds(path))
            placeholder = shared_thumbnails_->find(path, *mtime).image;
    }
    if (placeholder.isNull()) {
        placeholder = QImage(1, 1, QImage::Format_RGB32);
        placeholder.fill(QColor(128, 128, 128));
    }
    editor_.show_placeholder(path, placeholder, *size, pending->ticket, loading_message(path));

    pending->ahead = products_beside(path);
    pending_product_ = pending;
    ProductLoader &loader = product_loader();
    loader.request(path);
    loader.keep(path, pending->ahead);
    return true;
}

void ProductBrowser::on_product_decoded(const QString &path, bool ok)
{
    if (!pending_product_ || pending_product_->path != path)
        return;
    std::shared_ptr<PendingProduct> pending = std::move(pending_product_);
    // It may hold the last copy of the photo shown before it.
    const auto release
            = qScopeGuard([this, &pending] { product_loader().release_later(std::move(pending)); });
    if (editor_.placeholder_ticket() != pending->ticket || editor_.current_image_path() != path)
        return; // the canvas has moved on since

    if (const std::optional<QImage> image = ok ? product_loader().ready(path) : std::nullopt) {
        editor_.complete_placeholder(*image);
        // A damaged photo is shown as far as it decodes; the status bar says the export will
        // refuse it. Whatever a command said meanwhile ("Assigned logo to...") stays.
        const QString damage = damage_of(*image);
        if (!damage.isEmpty())
            messages_.status(damage);
        else if (messages_.current_status() == loading_message(path))
            messages_.status(loaded_message(path));
        product_loader().keep(path, pending->ahead);
        return;
    }

    // As a load that failed at once: the canvas is put back as it was before the switch, its
    // product current again, and the failed product's store entry as it was.
    if (pending->entry_before)
        project_.placements.insert(path, *pending->entry_before);
    else
        project_.placements.remove(path);
    const CanvasState &before = pending->before;
    editor_.restore_canvas(before);
    pending_product_ = pending->pending_before;
    if (pending_product_) {
        // That canvas was a placeholder too: its own photo is still wanted.
        product_loader().request(before.path);
        product_loader().keep(before.path, pending_product_->ahead);
    } else if (!before.path.isEmpty()) {
        const QSizeF size = before.scene_rect.size();
        product_loader().keep(before.path,
                              size.width() * size.height() > instant_decode_pixels_
                                      ? products_beside(before.path)
                                      : QStringList());
    }
    messages_.error(QStringLiteral("Failed to load image: %1").arg(path));
}

// ---- The garment in each photo ----

void ProductBrowser::offer_garment(const QString &path)
{
    if (!product_thumbnails_)
        return;
    const std::optional<FileStamp> stamp = file_stamp(path);
    if (!stamp)
        return;
    const std::optional<std::optional<QRectF>> found
            = product_thumbnails_->cache().garment(path, *stamp);
    if (!found)
        return;
    if (*found)
        garment_not_found_.remove(path);
    else
        garment_not_found_.insert(path);
    editor_.set_garment({ path }, *found, PlacementEditor::GarmentSource::Detection);
}

bool ProductBrowser::garment_missing(const QString &path) const
{
    return garment_not_found_.contains(path) && !project_.garments.value(path).corrected;
}

// The product list: loading a folder, sorting, list or grid view, and turning a change of the
// current item into a product switch. Thumbnails come from worker threads (list_thumbnails.h),
// so a rebuild shows every row at once and never decodes a photo in the GUI thread.

#include "library/list_thumbnails.h"
#include "library/product_files.h"
#include "library/shared_thumbnails.h"
#include "shell/main_window.h"
#include "shell/remembered_folders.h"

#include <QColor>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// The largest value of the "Product Size" slider: thumbnails are made at this size once, from the
// shared 256 px thumbnail, and scaled down for every smaller one.
constexpr int PRODUCT_DECODE_SIDE = 200;

} // namespace

ListThumbnails &MainWindow::product_thumbnails()
{
    if (!product_thumbnails_) {
        if (!shared_thumbnails)
            shared_thumbnails = std::make_shared<const SharedThumbnails>(
                    SharedThumbnailSettings::from_environment());
        product_thumbnails_ = new ListThumbnails(shirt_list, PRODUCT_DECODE_SIDE,
                                                 shared_thumbnails->decoder(), this);
    }
    return *product_thumbnails_;
}

bool MainWindow::thumbnails_pending() const
{
    return (product_thumbnails_ && product_thumbnails_->pending())
            || (logo_thumbnails_ && logo_thumbnails_->pending());
}

bool MainWindow::wait_for_thumbnails(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (thumbnails_pending()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        for (ListThumbnails *thumbnails : { product_thumbnails_, logo_thumbnails_ }) {
            if (thumbnails)
                connect(thumbnails, &ListThumbnails::all_arrived, &loop, &QEventLoop::quit);
        }
        QTimer::singleShot(std::clamp<qint64>(deadline.remainingTime(), 0, 50), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void MainWindow::load_shirts()
{
    const QString folder = prompter().existing_directory(
            this, QStringLiteral("Select Products Folder"), chooser_start(ChooserFolder::Products));
    if (folder.isEmpty())
        return;
    load_products_folder(folder);
}

void MainWindow::load_products_folder(const QString &folder)
{
    remember_chooser_folder(ChooserFolder::Products, folder);
    QString error;
    const std::optional<QStringList> found = list_product_files(folder, &error);
    if (!found) {
        show_error(error);
        return;
    }
    if (found->isEmpty()) {
        show_info(QStringLiteral("No JPG/PNG/WEBP images found in that folder."));
        return;
    }

    save_current_placements();
    project.products_folder = folder;
    project.shirt_paths = *found;
    clear_history();
    // Thumbnails of the folder left behind are not kept; those of a folder loaded again are.
    product_thumbnails().cache().retain_only(project.shirt_paths);
    apply_sort();
    Q_EMIT document_changed();
}

void MainWindow::apply_sort()
{
    if (project.shirt_paths.isEmpty())
        return;

    QSet<QString> selected_paths;
    const QList<QListWidgetItem *> selected_items = shirt_list->selectedItems();
    for (const QListWidgetItem *item : selected_items)
        selected_paths.insert(item->data(Qt::UserRole).toString());
    std::optional<QString> current_path;
    if (const QListWidgetItem *current = shirt_list->currentItem())
        current_path = current->data(Qt::UserRole).toString();

    sort_products(project.shirt_paths, product_order_from_text(project.products_sort));

    // Clearing the list and setting its current row would otherwise reach on_shirt_selected
    // and switch products; a rebuild switches at most once, explicitly, below.
    const QSignalBlocker blocker(shirt_list);
    ListThumbnails &thumbnails = product_thumbnails();
    thumbnails.start_generation();
    shirt_list->clear();

    for (const QString &path : std::as_const(project.shirt_paths)) {
        auto *item = new QListWidgetItem(file_name_of(path));
        item->setData(Qt::UserRole, path);
        if (const std::optional<QString> why = unreadable_name_reason(path)) {
            // Listed, so the user sees it is there, and marked with the reason.
            item->setText(item->text() + QStringLiteral(" (unreadable name)"));
            item->setToolTip(*why);
            item->setForeground(QColor(0x99, 0x99, 0x99));
        }
        shirt_list->addItem(item);
        thumbnails.show_item(shirt_list->count() - 1);
        if (selected_paths.contains(path))
            item->setSelected(true);
    }

    if (current_path) {
        // The canvas already shows this product: it only moves to its new row.
        const qsizetype row = project.shirt_paths.indexOf(*current_path);
        if (row >= 0)
            shirt_list->setCurrentRow(static_cast<int>(row));
    } else if (shirt_list->count() > 0) {
        shirt_list->setCurrentRow(0);
        switch_product(shirt_list->item(0)->data(Qt::UserRole).toString());
    }
}

void MainWindow::on_shirt_selected(QListWidgetItem *current, QListWidgetItem *)
{
    if (!current)
        return;
    // Clicks and keys alike; a big photo shows its placeholder until it has decoded.
    switch_product(current->data(Qt::UserRole).toString());
}

void MainWindow::update_products_thumbnail_size(int size)
{
    project.products_thumbnail_size = size;
    Q_EMIT document_changed();
    shirt_list->setIconSize(QSize(size, size));
    shirt_list->setGridSize(QSize(size + 24, size + 24));
    product_thumbnails().refresh_icons();
}

void MainWindow::update_products_view_mode(const QString &mode)
{
    project.products_view = mode;
    Q_EMIT document_changed();
    if (mode == QLatin1String("Grid")) {
        shirt_list->setViewMode(QListView::IconMode);
        shirt_list->setResizeMode(QListView::Adjust);
        shirt_list->setMovement(QListView::Static);
        shirt_list->setSpacing(8);
    } else {
        shirt_list->setViewMode(QListView::ListMode);
        shirt_list->setResizeMode(QListView::Adjust);
        shirt_list->setMovement(QListView::Static);
        shirt_list->setSpacing(6);
    }
}

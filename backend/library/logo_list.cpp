// The logo list: logos are only ever added, and its current item is the active logo.

#include "library/list_thumbnails.h"
#include "shell/main_window.h"

#include <QListWidget>

namespace {

// The largest value of the "Logo Size" slider: each logo is decoded once at this size.
constexpr int LOGO_DECODE_SIDE = 120;

} // namespace

ListThumbnails &MainWindow::logo_thumbnails()
{
    if (!logo_thumbnails_)
        logo_thumbnails_ = new ListThumbnails(logo_list, LOGO_DECODE_SIDE, {}, this);
    return *logo_thumbnails_;
}

void MainWindow::add_logos()
{
    const QStringList chosen
            = prompter().open_file_names(this, QStringLiteral("Select Logo Files"),
                                         QStringLiteral("Images (*.png *.jpg *.jpeg *.eps)"));
    if (chosen.isEmpty())
        return;

    ListThumbnails &thumbnails = logo_thumbnails();
    for (const QString &path : chosen) {
        if (project.logo_paths.contains(path))
            continue;
        project.logo_paths.append(path);
        auto *item = new QListWidgetItem;
        item->setData(Qt::UserRole, path);
        logo_list->addItem(item);
        thumbnails.show_item(logo_list->count() - 1);
    }

    if (logo_list->currentRow() < 0 && logo_list->count() > 0)
        logo_list->setCurrentRow(0);
    Q_EMIT document_changed();
}

std::optional<QString> MainWindow::active_logo_path() const
{
    const QListWidgetItem *current = logo_list->currentItem();
    if (!current)
        return std::nullopt;
    return current->data(Qt::UserRole).toString();
}

void MainWindow::update_logo_thumbnail_size(int size)
{
    project.logo_thumbnail_size = size;
    Q_EMIT document_changed();
    logo_list->setIconSize(QSize(size, size));
    logo_list->setGridSize(QSize(size + 16, size + 16));
    logo_thumbnails().refresh_icons();
}

// The logo list: logos are added (chosen or dropped) and removed; its current item is the active
// logo, framed in the list and named in the status bar.

#include "library/list_thumbnails.h"
#include "shell/main_window.h"
#include "shell/remembered_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>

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
    const QStringList chosen = prompter().open_file_names(
            this, QStringLiteral("Select Logo Files"), chooser_start(ChooserFolder::Logos),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.eps)"));
    if (chosen.isEmpty())
        return;
    add_logo_files(chosen);
}

void MainWindow::add_logo_files(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    remember_chooser_folder(ChooserFolder::Logos, QFileInfo(paths.first()).absolutePath());
    for (const QString &path : paths) {
        if (project.logo_paths.contains(path))
            continue;
        project.logo_paths.append(path);
        append_logo_item(path);
    }

    if (logo_list->currentRow() < 0 && logo_list->count() > 0)
        logo_list->setCurrentRow(0);
    Q_EMIT document_changed();
}

void MainWindow::append_logo_item(const QString &path)
{
    auto *item = new QListWidgetItem;
    item->setData(Qt::UserRole, path);
    item->setToolTip(QFileInfo(path).isFile()
                             ? QFileInfo(path).fileName()
                             : QStringLiteral("Missing: %1").arg(QDir::toNativeSeparators(path)));
    logo_list->addItem(item);
    logo_thumbnails().show_item(logo_list->count() - 1);
}

void MainWindow::remove_logo(int row)
{
    if (row < 0 || row >= logo_list->count())
        return;
    const bool was_active = row == logo_list->currentRow();
    {
        // Qt would make a neighbour current; the list follows its own rule below instead.
        const QSignalBlocker blocker(logo_list);
        delete logo_list->takeItem(row);
        logo_thumbnails().row_removed(row);
        project.logo_paths.removeAt(row);
        if (was_active)
            logo_list->setCurrentRow(-1);
        // As after an add: with no current row, the first logo becomes the active one.
        if (logo_list->currentRow() < 0 && logo_list->count() > 0)
            logo_list->setCurrentRow(0);
    }
    if (was_active)
        on_active_logo_changed();
    Q_EMIT document_changed();
}

void MainWindow::on_active_logo_changed()
{
    const std::optional<QString> active = active_logo_path();
    status->showMessage(
            active ? QStringLiteral("Active logo: %1").arg(QFileInfo(*active).fileName())
                   : QStringLiteral("No active logo"));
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

#include "export/mockup_render.h"
#include "shell/main_window.h"
#include "shell/remembered_folders.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QUrl>

#include <exception>
#include <thread>

namespace {

// Renders one mockup on a thread of its own while the GUI thread keeps running its event loop, so
// the progress dialog stays painted and its Cancel button answers however long a photo takes.
// Returns the failure's description, or nothing when the mockup was written.
std::optional<QString> render_off_gui_thread(const mockup::Job &job,
                                             const mockup::FileWriter &write)
{
    std::optional<QString> failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            mockup::render_mockup_file(job, write);
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        } catch (...) {
            failure = QCoreApplication::translate("export", "An unexpected error occurred.");
        }
        // Queued: the loop below may not have started yet, and quit() must run on its thread.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return failure;
}

} // namespace

void MainWindow::output_all()
{
    if (export_running)
        return;
    if (project.shirt_paths.isEmpty()) {
        show_info(QStringLiteral("Load shirts before exporting."));
        return;
    }
    save_current_placements();

    const std::optional<ExportSettings> settings = get_export_settings();
    if (!settings)
        return;
    const QString output_dir = prompter().existing_directory(
            this, QStringLiteral("Select Output Folder"), chooser_start(ChooserFolder::Output));
    if (output_dir.isEmpty())
        return;
    remember_chooser_folder(ChooserFolder::Output, output_dir);

    QStringList products;
    if (settings->mode == QLatin1String("selected")) {
        const QList<QListWidgetItem *> selected = shirt_list->selectedItems();
        if (selected.isEmpty()) {
            show_info(QStringLiteral("No products selected for export."));
            return;
        }
        for (const QListWidgetItem *item : selected)
            products.append(item->data(Qt::UserRole).toString());
    } else {
        products = project.shirt_paths;
    }

    export_running = true;
    const auto finished = qScopeGuard([this] { export_running = false; });

    const int total = int(products.size());
    int written = 0;
    int skipped = 0;

    // Everything the worker reads is copied now: the settings of this run, not whatever the
    // window's fields say later.
    mockup::Job job;
    job.output_dir = output_dir;
    job.scale = settings->scale;
    job.quality = settings->quality;
    job.suffix = mockup::effective_suffix(project.export_suffix);
    job.logos = std::make_shared<mockup::LogoCache>();
    // Without a writer of the tests', each mockup is written as it is encoded.
    const mockup::FileWriter write
            = mockup_writer ? mockup::FileWriter(mockup_writer) : mockup::FileWriter();

    QProgressDialog progress(QStringLiteral("Exporting images..."), QStringLiteral("Cancel"), 0,
                             total, this);
    progress.setWindowTitle(QStringLiteral("Export Progress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);

    bool cancelled = false;
    for (int idx = 1; idx <= total; ++idx) {
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
        const QString &product = products.at(idx - 1);
        progress.setLabelText(QStringLiteral("Exporting %1 of %2: %3")
                                      .arg(idx)
                                      .arg(total)
                                      .arg(QFileInfo(product).fileName()));
        const QList<PlacementData> boxes = project.placements.value(product);
        if (boxes.isEmpty()) {
            ++skipped;
        } else {
            job.shirt_path = product;
            job.placements = boxes;
            if (const std::optional<QString> failure = render_off_gui_thread(job, write))
                show_error(QStringLiteral("Failed to render %1: %2")
                                   .arg(QFileInfo(product).fileName(), *failure));
            else
                ++written;
        }
        progress.setValue(idx);
        QCoreApplication::processEvents();
    }

    // A run stopped by Cancel says so: "complete" would claim products that were never made.
    const int pressed = prompter().message_with_buttons(
            this, Prompter::MessageKind::Information, QStringLiteral("Tarvolin"),
            (cancelled ? QStringLiteral("Export cancelled. Rendered: %1 / %2. Skipped (no "
                                        "placements): %3.")
                       : QStringLiteral("Export complete. Rendered: %1 / %2. Skipped (no "
                                        "placements): %3."))
                    .arg(written)
                    .arg(total)
                    .arg(skipped),
            { QStringLiteral("Open Folder") });
    if (pressed == 0)
        open_url(QUrl::fromLocalFile(output_dir));
}

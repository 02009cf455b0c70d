/*
 * Runs a mockup export for the window. get_export_settings shows the settings dialog and stores
 * its choices in the project. output_all then asks for a folder, checks every output name, and
 * renders each product on a worker thread while a window-modal progress dialog keeps the GUI
 * answering, ending with a summary that can open the folder. All dialogs go through the
 * UserMessages prompter. The window's state arrives only through the optional function members,
 * any of which may be empty, and running_ keeps a second export from starting while one is under
 * way.
 */
#include "export/export_controller.h"

#include "common/remembered_folders.h"
#include "common/user_messages.h"
#include "export/mockup_geometry.h"
#include "export/mockup_render.h"
#include "export/output_names.h"
#include "export/preset_chooser.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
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
    // The lambda captures by reference, which holds because the function does not return before
    // join() below; `failure` is read only after that join.
    std::thread worker([&] {
        try {
            // A job with no presets writes one plain mockup; with presets, render_preset_files
            // writes the preset outputs instead.
            if (job.presets.isEmpty())
                mockup::render_mockup_file(job, write);
            else
                mockup::render_preset_files(job, write);
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        } catch (...) {
            failure = QCoreApplication::translate("export", "An unexpected error occurred.");
        }
        // Queued: the loop below may not have started yet, and quit() must run on its thread.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Blocks here, still dispatching GUI events, until the worker's queued quit arrives.
    loop.exec();
    worker.join();
    return failure;
}

// The files written under each preset, for the export's summary; empty without presets.
QString preset_summary(const QList<OutputPreset> &presets, const QList<int> &files)
{
    if (presets.isEmpty())
        return {};
    QStringList lines;
    for (int i = 0; i < presets.size(); ++i)
        lines.append(QStringLiteral("  %1: %2 %3")
                             .arg(presets.at(i).name)
                             .arg(files.value(i))
                             .arg(files.value(i) == 1 ? QStringLiteral("file")
                                                      : QStringLiteral("files")));
    // For presets A and B with counts {3, 1} this gives a heading line, then "  A: 3 files" and "
    // B: 1 file"; a count missing from `files` reads as 0 files.
    return QStringLiteral("\nFiles per preset:\n") + lines.join(QLatin1Char('\n'));
}

} // namespace

ExportController::ExportController(Project &project, UserMessages &messages, QObject *parent)
    : QObject(parent), project_(project), messages_(messages)
{ }

// Shows a modal dialog seeded from the project. On Save it writes scale, quality, suffix and both
// preset lists back to the project, keeps the user's presets for later projects, emits
// document_changed and returns the run's settings. Cancel returns nothing and changes nothing.
std::optional<ExportSettings> ExportController::get_export_settings()
{
    QDialog dialog(messages_.parent());
    dialog.setWindowTitle(QStringLiteral("Export Preset"));

    auto *form = new QFormLayout(&dialog);
    form->setContentsMargins(18, 16, 18, 16);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(10);

    auto *scale_spin = new QDoubleSpinBox(&dialog);
    scale_spin->setObjectName(QStringLiteral("scale_spin"));
    // Stored values outside 0.5–4.0 here, or outside 1–100 for quality below, are clamped when
    // set, so they are shown and then saved at the nearest bound.
    scale_spin->setRange(0.5, 4.0);
    scale_spin->setSingleStep(0.1);
    scale_spin->setDecimals(2);
    scale_spin->setValue(project_.export_scale);
    form->addRow(QStringLiteral("Scale (1.0 = original)"), scale_spin);

    auto *quality_spin = new QSpinBox(&dialog);
    quality_spin->setObjectName(QStringLiteral("quality_spin"));
    quality_spin->setRange(1, 100);
    quality_spin->setValue(project_.export_quality);
    form->addRow(QStringLiteral("JPG Quality"), quality_spin);

    auto *suffix_edit = new QLineEdit(project_.export_suffix, &dialog);
    suffix_edit->setObjectName(QStringLiteral("suffix_edit"));
    form->addRow(QStringLiteral("Filename Suffix"), suffix_edit);

    auto *mode_box = new QGroupBox(QStringLiteral("Export"), &dialog);
    auto *mode_layout = new QVBoxLayout(mode_box);
    auto *all_radio = new QRadioButton(QStringLiteral("Export All"), mode_box);
    all_radio->setObjectName(QStringLiteral("export_all_radio"));
    auto *selected_radio = new QRadioButton(QStringLiteral("Export Selected"), mode_box);
    selected_radio->setObjectName(QStringLiteral("export_selected_radio"));
    all_radio->setChecked(true);
    mode_layout->addWidget(all_radio);
    mode_layout->addWidget(selected_radio);
    form->addRow(mode_box);

    // The user's own presets: the project's, then those kept for every project.
    QList<OutputPreset> own = project_.output_presets;
    // A kept preset is added only while fewer than MAX_PRESETS are listed and none of that name is
    // there yet, so the project's preset wins over a kept one of the same name.
    for (const OutputPreset &kept : kept_presets())
        if (own.size() < output_preset::MAX_PRESETS
            && !std::any_of(own.cbegin(), own.cend(),
                            [&](const OutputPreset &p) { return p.name == kept.name; }))
            own.append(kept);
    auto *presets = new PresetChooser(own, project_.chosen_presets, messages_.prompter(), &dialog);
    form->addRow(presets);

    auto *hint = new QLabel(QStringLiteral("Select a folder to save exported files to."), &dialog);
    hint->setStyleSheet(QStringLiteral("color: #666666;"));
    form->addRow(hint);

    auto *buttons
            = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    // The suffix becomes part of a path: a bad one is refused here, with the reason, while the
    // user can still fix it, instead of failing product after product later.
    const QStringList products = project_.shirt_paths;
    // The stack dialog and widgets are captured by reference, which holds because exec_dialog
    // blocks until the dialog closes. products is copied, so the suffix is judged against the
    // shirts loaded when the dialog opened.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&, products] {
        const QString suffix = mockup::effective_suffix(suffix_edit->text());
        // On a problem the dialog stays open with focus on the suffix field; only a suffix with no
        // problem reaches accept().
        if (const auto problem = mockup::suffix_problem(suffix, products)) {
            messages_.prompter().message(&dialog, Prompter::MessageKind::Critical,
                                         QStringLiteral("Tarvolin"), *problem);
            suffix_edit->setFocus();
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (messages_.prompter().exec_dialog(&dialog) != QDialog::Accepted)
        return std::nullopt;

    project_.export_scale = scale_spin->value();
    project_.export_quality = quality_spin->value();
    project_.export_format = QStringLiteral("jpg");
    project_.export_suffix = mockup::effective_suffix(suffix_edit->text());
    project_.output_presets = presets->own();
    project_.chosen_presets = presets->chosen();
    // Only the user's own presets are kept beyond this project; which ones are ticked stays with
    // the project alone.
    keep_presets(presets->own());
    Q_EMIT document_changed();

    ExportSettings settings;
    settings.scale = project_.export_scale;
    settings.quality = project_.export_quality;
    settings.format = project_.export_format;
    settings.mode
            = selected_radio->isChecked() ? QStringLiteral("selected") : QStringLiteral("all");
    settings.presets = presets->chosen_presets();
    return settings;
}

void ExportController::output_all()
{
    if (running_)
        return;
    if (project_.shirt_paths.isEmpty()) {
        messages_.info(QStringLiteral("Load shirts before exporting."));
        return;
    }
    // Pulls the canvas's edits into the project first, so the placements read below match the
    // screen; left empty, the project is exported as it stands.
    if (store_canvas)
        store_canvas();

    const std::optional<ExportSettings> settings = get_export_settings();
    if (!settings)
        return;
    const QString output_dir = messages_.prompter().existing_directory(
            messages_.parent(), QStringLiteral("Select Output Folder"),
            chooser_start(ChooserFolder::Output));
    if (output_dir.isEmpty())
        return;
    remember_chooser_folder(ChooserFolder::Output, output_dir);

    QStringList products;
    if (settings->mode == QLatin1String("selected")) {
        // With no selected_products plugged in, Export Selected acts as an empty selection and
        // stops with a message.
        products = selected_products ? selected_products() : QStringList();
        if (products.isEmpty()) {
            messages_.info(QStringLiteral("No products selected for export."));
            return;
        }
    } else {
        products = project_.shirt_paths;
    }

    // Every name is known before anything is written: no mockup may replace a file this run
    // reads, and no two products may write one file.
    const QString suffix = mockup::effective_suffix(project_.export_suffix);
    // Handed to the name checks so no output lands on the project's own file; it is empty when the
    // project was never saved or no function is plugged in.
    const QString file = project_file ? project_file() : QString();
    const QList<OutputPreset> &presets = settings->presets;
    const auto check = [&](output_names::Naming naming) {
        return presets.isEmpty()
                ? output_names::check_export(project_, products, output_dir, suffix, naming, file)
                : output_names::check_preset_export(project_, products, presets, output_dir, suffix,
                                                    naming, file);
    };
    // Names are first checked as plain names. A message that cannot be kept apart stops the run at
    // once. One that can be kept apart offers Keep Apart, and the names are checked again under
    // that naming.
    output_names::Verdict verdict = check(output_names::Naming::Plain);
    if (!verdict.message.isEmpty()) {
        if (!verdict.can_keep_apart) {
            messages_.error(verdict.message);
            return;
        }
        const int answer = messages_.prompter().question(
                messages_.parent(), QStringLiteral("Tarvolin"),
                verdict.message
                        + QStringLiteral("\n\nKeep Apart adds each such photo's file type to its "
                                         "mockup's name (a_png_mockup.jpg); the other mockups keep "
                                         "their names."),
                { QStringLiteral("Keep Apart"), QStringLiteral("Cancel") });
        // Button 0 is Keep Apart; any other answer returns before anything is written.
        if (answer != 0)
            return;
        verdict = check(output_names::Naming::KeepApart);
        if (!verdict.message.isEmpty()) {
            messages_.error(verdict.message);
            return;
        }
    }

    // Set only once every dialog has passed; the scope guard clears it on every way out, by return
    // or by exception.
    running_ = true;
    const auto finished = qScopeGuard([this] { running_ = false; });

    const int total = int(products.size());
    int written = 0;
    int skipped = 0;

    // Everything the worker reads is copied now: the settings of this run, not whatever the
    // window's fields say later.
    mockup::Job job;
    job.output_dir = output_dir;
    job.scale = settings->scale;
    job.quality = settings->quality;
    job.suffix = suffix;
    // The logo cache, variant samples and photo buffers are made once per run and shared by each
    // product's render, so a logo used on many products is decoded and prepared once while it fits
    // the cache.
    job.logos = std::make_shared<mockup::LogoCache>();
    job.presets = presets;
    job.variants = project_.logo_variants;
    job.variant_samples = std::make_shared<variant_choice::LogoSamples>();
    job.photo_buffers = std::make_shared<imaging::PhotoBuffers>();
    // Products with a box whose logo variant reads poorly on the garment, for the summary.
    QStringList low_contrast;
    bool product_low_contrast = false;
    // Called on the worker thread during a render. The flag it sets is read here only after the
    // worker is joined, and it is reset before each product.
    job.chosen = [&product_low_contrast](const QList<variant_choice::BoxVariant> &chosen) {
        product_low_contrast = std::any_of(chosen.cbegin(), chosen.cend(),
                                           [](const auto &box) { return box.low_contrast; });
    };
    QList<int> files_per_preset(presets.size(), 0);
    // Without a writer of the tests', each mockup is written as it is encoded.
    const mockup::FileWriter write
            = mockup_writer_ ? mockup::FileWriter(mockup_writer_) : mockup::FileWriter();

    QProgressDialog progress(QStringLiteral("Exporting images..."), QStringLiteral("Cancel"), 0,
                             total, messages_.parent());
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
        const QList<PlacementData> boxes = project_.placements.value(product);
        if (boxes.isEmpty()) {
            ++skipped;
        } else {
            job.shirt_path = product;
            job.placements = boxes;
            // A product missing from the verdict's names gets an empty name, and the renderer then
            // builds its default name from the photo and the suffix.
            job.output_name = verdict.names.value(product);
            job.preset_names = verdict.preset_names.value(product);
            product_low_contrast = false;
            const std::optional<QString> failure = render_off_gui_thread(job, write);
            // A product counts as low contrast once variants were chosen for it, even if its
            // render failed after that choice.
            if (product_low_contrast)
                low_contrast.append(QFileInfo(product).fileName());
            if (failure) {
                messages_.error(QStringLiteral("Failed to render %1: %2")
                                        .arg(QFileInfo(product).fileName(), *failure));
            } else {
                ++written;
                // Each written product adds one to every ticked preset's count; with no presets
                // the list is empty and nothing is counted.
                for (int &count : files_per_preset)
                    ++count;
            }
        }
        // Set for skipped and failed products too, so the bar reaches total when the loop runs to
        // its end. processEvents then lets a Cancel click register before the next product.
        progress.setValue(idx);
        QCoreApplication::processEvents();
    }

    // A run stopped by Cancel says so: "complete" would claim products that were never made.
    QString summary
            = (cancelled ? QStringLiteral("Export cancelled. Rendered: %1 / %2. Skipped (no "
                                          "placements): %3.")
                         : QStringLiteral("Export complete. Rendered: %1 / %2. Skipped (no "
                                          "placements): %3."))
                      .arg(written)
                      .arg(total)
                      .arg(skipped)
            + preset_summary(presets, files_per_preset);
    // A share constant of 0.3 would read as 30%. One product is named in the singular, several as
    // "N products", and each name follows on its own indented line.
    if (!low_contrast.isEmpty())
        summary += QStringLiteral("\n\nLow contrast: less than %1% of a logo reads on the garment "
                                  "in %2:\n  %3")
                           .arg(int(std::lround(garment_contrast::LOW_CONTRAST_SHARE * 100)))
                           .arg(low_contrast.size() == 1
                                        ? QStringLiteral("1 product")
                                        : QStringLiteral("%1 products").arg(low_contrast.size()))
                           .arg(low_contrast.join(QStringLiteral("\n  ")));
    // The window's own warnings follow after a blank line; an empty function or an empty answer
    // adds nothing.
    if (const QString more = summary_warnings ? summary_warnings(products) : QString();
        !more.isEmpty())
        summary += QStringLiteral("\n\n") + more;
    const int pressed = messages_.prompter().message_with_buttons(
            messages_.parent(), Prompter::MessageKind::Information, QStringLiteral("Tarvolin"),
            summary, { QStringLiteral("Open Folder") });
    // Index 0 is the only extra button, Open Folder; any other answer just closes the summary.
    if (pressed == 0)
        messages_.open_url(QUrl::fromLocalFile(output_dir));
}

// Renders one product outside the batch. No logo cache is given, so nothing prepared outlives this
// call. With no output name, the file takes its default name from the photo and the project's
// suffix, and a failure is thrown from render_mockup_file.
void ExportController::render_mockup(const QString &shirt_path,
                                     const QList<PlacementData> &placements,
                                     const QString &output_dir, double scale, int quality,
                                     const QString &out_format) const
{
    Q_UNUSED(out_format); // the output is JPEG whatever the settings name
    mockup::Job job;
    job.shirt_path = shirt_path;
    job.placements = placements;
    job.output_dir = output_dir;
    job.scale = scale;
    job.quality = quality;
    job.suffix = mockup::effective_suffix(project_.export_suffix);
    job.variants = project_.logo_variants;
    mockup::render_mockup_file(
            job, mockup_writer_ ? mockup::FileWriter(mockup_writer_) : mockup::FileWriter());
}

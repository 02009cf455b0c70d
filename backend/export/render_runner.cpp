/*
 * Runs the tarvolin-render command: it reads the options, loads the project and resolves the
 * export settings, then checks every output name, the output folder and the report's place before
 * anything is written. After that it installs the stop handlers and renders the selected products
 * on a small pool of threads, printing progress as each one finishes. It then prints a summary,
 * writes the optional JSON report and turns the outcome into an exit status. SIGINT and SIGTERM
 * reach the workers only through the shared `stop_signal`, which each worker reads before it
 * claims another product. A run with --proof leaves early, before the mockup path is set up.
 */
#include "export/render_runner.h"

#include "export/mockup_geometry.h"
#include "export/mockup_render.h"
#include "export/proof_sheet.h"
#include "model/project_file.h"
#include "model/whole_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace render_runner {

namespace {

// Set by SIGINT and SIGTERM; read by the workers before each product. A lock-free atomic, so the
// handler may store to it.
std::atomic<int> stop_signal { 0 };
// The build stops here on a platform where this atomic would need a lock, since a signal handler
// could not take one.
static_assert(std::atomic<int>::is_always_lock_free);

// Stores the signal's number, so `exit_status` can tell Ctrl+C from SIGTERM; if both arrive, the
// later one is kept.
extern "C" void on_stop_signal(int signal_number)
{
    stop_signal.store(signal_number);
}

void install_stop_handlers()
{
    // Zero-initialised so that every field not set below starts cleared.
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the program at once, as the default action does.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR. A worker's file writing therefore carries on, and the stop takes effect only when a
    // worker goes back for its next product.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Writes the raw bytes in the local 8-bit encoding and flushes at once. Progress lines that end in
// "\r" then show up immediately, and stdout and stderr output appears in the order it was printed.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Prefixes the program's name and ends the line, e.g. "tarvolin-render: no such file\n".
QString program_error(const QString &message)
{
    return QStringLiteral("tarvolin-render: %1\n").arg(message);
}

// Adds a second line that points the user to --help, for errors caused by the command line itself.
QString usage_error(const QString &message)
{
    return program_error(message)
            + QStringLiteral("Try 'tarvolin-render --help' for more information.\n");
}

// Rounds to the nearest whole second. Below an hour the minutes are not padded: 65.6 s becomes 66,
// shown as "1:06". From an hour up it shows H:MM:SS: 3725.4 s becomes 3725, shown as "1:02:05".
QString duration_text(double seconds)
{
    const qint64 total = qint64(seconds + 0.5);
    if (total >= 3600)
        return QStringLiteral("%1:%2:%3")
                .arg(total / 3600)
                .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(total % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The checks run in order and the first failure is returned as a sentence: a path that exists but
// is not a folder, then a folder that cannot be made, then a folder that refuses writing. No value
// means the folder is usable.
std::optional<QString> output_folder_problem(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("the output folder %1 is not a folder").arg(folder);
    if (const std::optional<QString> reason = make_folder(folder))
        return QStringLiteral("cannot create the output folder %1: %2").arg(folder, *reason);
    if (const std::optional<QString> reason = writing_refused_reason(folder))
        return QStringLiteral("cannot write into the output folder %1: %2").arg(folder, *reason);
    return std::nullopt;
}

// Unlike the output folder, the report's folder is never created here; it must already exist.
// After the folder checks, the report path itself must pass `not_replaceable_problem`.
std::optional<QString> report_problem(const QString &path)
{
    const auto refuse = [&path](const QString &reason) {
        return QStringLiteral("Cannot write the report %1: %2").arg(path, reason);
    };
    const QString folder = QFileInfo(path).absolutePath();
    const QFileInfo folder_info(folder);
    if (!folder_info.exists())
        return refuse(QStringLiteral("the folder %1 does not exist").arg(folder));
    if (!folder_info.isDir())
        return refuse(QStringLiteral("%1 is not a folder").arg(folder));
    if (const std::optional<QString> reason = writing_refused_reason(folder))
        return refuse(QStringLiteral("cannot write into the folder %1: %2").arg(folder, *reason));
    if (const std::optional<QString> problem = not_replaceable_problem(path))
        return refuse(*problem);
    return std::nullopt;
}

// Fills a summary with one entry per product in `run.products` order. Worker threads claim
// positions from a shared counter, so each product is handled once, though the order of finishing
// can differ from the list's order.
Summary render_products(const Project &project, const Run &run, const std::atomic<int> &stop,
                        const ProductDone &done, const mockup::FileWriter &write)
{
    Summary summary;
    const int total = int(run.products.size());
    summary.products.resize(total);
    // Each entry is named up front, so an entry that no worker reaches still carries its product's
    // path in the summary and the report.
    for (int i = 0; i < total; ++i)
        summary.products[i].product = run.products.at(i);

    // What every job shares, as the window's export run shares it.
    mockup::Job base;
    // Each product's job is a copy of this base. The shared_ptr caches and photo buffers are
    // therefore shared by every job rather than built per product, and the buffers are sized for
    // at least one job.
    base.output_dir = run.output_dir;
    base.scale = run.settings.scale;
    base.quality = run.settings.quality;
    base.suffix = run.settings.suffix;
    base.logos = std::make_shared<mockup::LogoCache>();
    base.presets = run.settings.presets;
    base.variants = project.logo_variants;
    base.variant_samples = std::make_shared<variant_choice::LogoSamples>();
    base.photo_buffers = std::make_shared<imaging::PhotoBuffers>(std::max(1, run.jobs));

    // Taken before the threads start: each writes only its own products' entries.
    ProductResult *results = summary.products.data();
    std::atomic<int> next { 0 };
    std::mutex mutex; // guards the counts and serialises `done`
    int finished = 0;

    const auto worker = [&] {
        for (;;) {
            // Checked before claiming, so a stop lets products already under way finish but starts
            // no new ones.
            if (stop.load() != 0)
                return;
            // Each thread overshoots `total` by at most one claim before returning, so `next` may
            // end above `total`.
            const int index = next.fetch_add(1);
            if (index >= total)
                return;
            ProductResult &result = results[index];
            // A product with no placements in the project gets an empty list here and is skipped
            // below.
            const QList<PlacementData> boxes = project.placements.value(result.product);
            // A product without an entry among the checked names falls back to the plain name
            // built from the suffix.
            const QString name = run.output_names.value(
                    result.product, mockup::output_file_name(result.product, run.settings.suffix));
            const QString output = QDir(run.output_dir).filePath(name);
            const QStringList preset_names = run.preset_names.value(result.product);
            QStringList preset_outputs;
            for (const QString &file : preset_names)
                preset_outputs.append(QDir(run.output_dir).filePath(file));
            const bool with_presets = !base.presets.isEmpty();
            // With presets, a product counts as existing only if it has at least one preset file
            // and all of them are on disk. For example, two presets with one file present means it
            // is rendered again. Without presets only the mockup file is checked.
            const bool exists = with_presets ? !preset_outputs.isEmpty()
                            && std::all_of(
                                    preset_outputs.cbegin(), preset_outputs.cend(),
                                    [](const QString &file) { return QFileInfo::exists(file); })
                                             : QFileInfo::exists(output);
            // This check comes before the skip-existing one, so a product without boxes is
            // reported as having no boxes even when its output file exists.
            if (boxes.isEmpty()) {
                result.outcome = Outcome::Skipped;
                result.detail = SKIPPED_NO_BOXES;
            } else if (run.skip_existing && exists) {
                result.outcome = Outcome::Skipped;
                result.detail = SKIPPED_EXISTS;
                if (with_presets)
                    result.preset_outputs = preset_outputs;
                else
                    result.output = output;
            } else {
                mockup::Job job = base;
                job.shirt_path = result.product;
                job.placements = boxes;
                job.output_name = name;
                job.preset_names = preset_names;
                // Records the variant choices only when at least one box chooses. A logo without
                // variants therefore leaves `result.variants` empty, and the report then omits the
                // "variants" key.
                job.chosen = [&result](const QList<variant_choice::BoxVariant> &chosen) {
                    if (std::any_of(chosen.cbegin(), chosen.cend(),
                                    [](const auto &box) { return box.chooses; }))
                        result.variants = chosen;
                };
                // Any exception becomes a Failed outcome carrying its message, and this worker
                // goes on to the next product instead of ending the run.
                try {
                    if (with_presets)
                        result.preset_outputs = mockup::render_preset_files(job, write);
                    else
                        result.output = mockup::render_mockup_file(job, write);
                    result.outcome = Outcome::Written;
                } catch (const std::exception &e) {
                    result.outcome = Outcome::Failed;
                    result.detail = QString::fromStdString(e.what());
                } catch (...) {
                    result.outcome = Outcome::Failed;
                    result.detail = QStringLiteral("An unexpected error occurred.");
                }
            }
            // The lock covers both the counts and `done`. Callbacks therefore never overlap, and
            // `finished` reaches them as 1, 2, … total, in the order the calls are made.
            const std::lock_guard lock(mutex);
            switch (result.outcome) {
            case Outcome::Written: ++summary.written; break;
            case Outcome::Skipped: ++summary.skipped; break;
            case Outcome::Failed: ++summary.failed; break;
            case Outcome::NotStarted: break;
            }
            ++finished;
            if (done)
                done(finished, total, result);
        }
    };

    // The calling thread is one of the workers, so only `threads - 1` more are started. For
    // example, 8 jobs and 3 products give 3 threads; 0 products give 1 thread, which returns at
    // once.
    const int threads = std::clamp(run.jobs, 1, std::max(1, total));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread &thread : pool)
        thread.join();
    // The run counts as stopped only if some product was never claimed or never finished. A signal
    // that arrives after the last product finishes leaves `stopped_by` at 0.
    if (next.load() < total || finished < total)
        summary.stopped_by = stop.load();
    return summary;
}

// The lower-case words used both in the report's "outcome" field and in the per-product progress
// lines.
QString outcome_name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Written: return QStringLiteral("written");
    case Outcome::Skipped: return QStringLiteral("skipped");
    case Outcome::Failed: return QStringLiteral("failed");
    case Outcome::NotStarted: break;
    }
    return QStringLiteral("not started");
}

// Builds the indented JSON report: one entry per summary product, adding keys only when they have
// something to say, and a root with the settings and counts.
QByteArray report_json(const QString &project_path, const Project &project, const Run &run,
                       const Summary &summary)
{
    QJsonArray products;
    QJsonArray low_contrast;
    for (const ProductResult &result : summary.products) {
        QJsonObject entry { { QStringLiteral("product"), result.product },
                            { QStringLiteral("outcome"), outcome_name(result.outcome) } };
        if (!result.output.isEmpty())
            entry.insert(QStringLiteral("output"), result.output);
        if (!result.preset_outputs.isEmpty()) {
            QJsonArray files;
            // Pairs each preset file with the preset at the same position. `value(i)` gives a
            // default preset, and so an empty name, if there are fewer presets than files.
            for (int i = 0; i < result.preset_outputs.size(); ++i)
                files.append(QJsonObject {
                        { QStringLiteral("preset"), run.settings.presets.value(i).name },
                        { QStringLiteral("path"), result.preset_outputs.at(i) } });
            entry.insert(QStringLiteral("files"), files);
        }
        // The detail goes under "reason" for a skipped product and under "error" for a failed one.
        if (result.outcome == Outcome::Skipped)
            entry.insert(QStringLiteral("reason"), result.detail);
        if (result.outcome == Outcome::Failed)
            entry.insert(QStringLiteral("error"), result.detail);
        // The box the project keeps (the user's correction); the renderer never searches.
        if (const auto garment = project.garments.constFind(result.product);
            garment != project.garments.cend()) {
            const QRectF &box = garment->box;
            entry.insert(QStringLiteral("garment"),
                         QJsonObject { { QStringLiteral("left"), box.left() },
                                       { QStringLiteral("top"), box.top() },
                                       { QStringLiteral("width"), box.width() },
                                       { QStringLiteral("height"), box.height() },
                                       { QStringLiteral("corrected"), garment->corrected } });
        }
        // Only for products with a logo that has variants: other reports read as they did.
        if (!result.variants.isEmpty()) {
            QJsonArray boxes;
            for (qsizetype i = 0; i < result.variants.size(); ++i) {
                const variant_choice::BoxVariant &box = result.variants.at(i);
                if (!box.chooses)
                    continue;
                // Boxes are numbered from 1 by their position among the variant choices, and
                // skipped boxes keep their number. For example, choices [no, yes] produce one line
                // with "box": 2.
                QJsonObject line { { QStringLiteral("box"), int(i + 1) },
                                   { QStringLiteral("variant"),
                                     variant_choice::variant_key(box.variant) },
                                   { QStringLiteral("pin"), variant_pin_name(box.pin) },
                                   { QStringLiteral("measured"), box.measured },
                                   { QStringLiteral("low_contrast"), box.low_contrast } };
                // The shares are written only for measured boxes; unmeasured ones carry just their
                // flags.
                if (box.measured) {
                    line.insert(QStringLiteral("share"), box.share());
                    line.insert(QStringLiteral("light_share"), box.for_light_share);
                    line.insert(QStringLiteral("dark_share"), box.for_dark_share);
                }
                boxes.append(line);
            }
            entry.insert(QStringLiteral("variants"), boxes);
            entry.insert(QStringLiteral("low_contrast"), result.low_contrast());
            if (result.low_contrast())
                low_contrast.append(result.product);
        }
        products.append(entry);
    }
    // Both paths are made absolute against the current folder, so the report still reads correctly
    // from elsewhere.
    QJsonObject root {
        { QStringLiteral("project"), QFileInfo(project_path).absoluteFilePath() },
        { QStringLiteral("output_folder"), QFileInfo(run.output_dir).absoluteFilePath() },
        { QStringLiteral("scale"), run.settings.scale },
        { QStringLiteral("quality"), run.settings.quality },
        { QStringLiteral("suffix"), run.settings.suffix },
        { QStringLiteral("products"), products },
        { QStringLiteral("written"), summary.written },
        { QStringLiteral("skipped"), summary.skipped },
        { QStringLiteral("failed"), summary.failed },
        { QStringLiteral("interrupted"), summary.stopped_by != 0 },
    };
    // Only with presets: a plain run's report reads as it always has.
    if (!run.settings.presets.isEmpty()) {
        QJsonArray presets;
        for (const OutputPreset &preset : run.settings.presets)
            presets.append(preset.name);
        root.insert(QStringLiteral("presets"), presets);
    }
    if (!low_contrast.isEmpty())
        root.insert(QStringLiteral("low_contrast_products"), low_contrast);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A stop takes precedence over failures. SIGINT and SIGTERM map to 130 and 143, and any other
// signal number n to 128 + n. Without a stop, a single failed product gives 1.
int exit_status(const Summary &summary)
{
    if (summary.stopped_by == SIGINT)
        return render_cli::EXIT_INTERRUPTED;
    if (summary.stopped_by == SIGTERM)
        return render_cli::EXIT_TERMINATED;
    if (summary.stopped_by != 0)
        return 128 + summary.stopped_by;
    return summary.failed > 0 ? render_cli::EXIT_SOME_FAILED : render_cli::EXIT_DONE;
}

// Each check that can refuse the run comes before the stop handlers and the render. A bad command
// line, project, name, folder or report place therefore returns before any file is written.
int run_command_line(const QStringList &arguments)
{
    QString error;
    const std::optional<render_cli::Options> options
            = render_cli::parse_arguments(arguments, &error);
    if (!options) {
        print(stderr, usage_error(error));
        return render_cli::EXIT_USAGE;
    }
    if (options->help) {
        print(stdout, render_cli::help_text());
        return render_cli::EXIT_DONE;
    }
    if (options->version) {
        print(stdout, render_cli::version_text());
        return render_cli::EXIT_DONE;
    }

    // --list-presets without a project lists only the built-in presets and loads nothing.
    if (options->list_presets && options->project_path.isEmpty()) {
        print(stdout, render_cli::presets_text({}));
        return render_cli::EXIT_DONE;
    }
    const std::optional<Project> project = project_file::load(options->project_path, &error);
    if (!project) {
        print(stderr, program_error(error));
        return render_cli::EXIT_USAGE;
    }
    if (options->list_presets) {
        print(stdout, render_cli::presets_text(project->output_presets));
        return render_cli::EXIT_DONE;
    }
    const std::optional<render_cli::RunSettings> settings
            = render_cli::resolve_settings(*project, *options, &error);
    if (!settings) {
        print(stderr, usage_error(error));
        return render_cli::EXIT_USAGE;
    }

    // The proof sheet run returns its own status and renders no mockups.
    if (!options->proof_path.isEmpty())
        return proof::run_proof(*project, *options);

    Run run;
    run.products = render_cli::selected_products(*project, *options);
    // An empty --out means the current folder at the time of the run.
    run.output_dir = options->out_dir.isEmpty() ? QDir::currentPath() : options->out_dir;
    run.settings = *settings;
    run.jobs = options->jobs;
    run.skip_existing = options->skip_existing;
    // Every name checked before the output folder is made or anything is written.
    if (const auto names = render_cli::output_names(*project, *options, *settings, &error)) {
        run.output_names = names->names;
        run.preset_names = names->preset_names;
    } else {
        print(stderr, program_error(error));
        return render_cli::EXIT_USAGE;
    }
    if (const auto problem = output_folder_problem(run.output_dir)) {
        print(stderr, program_error(*problem));
        return render_cli::EXIT_USAGE;
    }
    // The report's place is checked before any product is rendered, not found wanting after.
    if (!options->report_path.isEmpty()) {
        if (const auto problem = report_problem(options->report_path)) {
            print(stderr, program_error(*problem));
            return render_cli::EXIT_USAGE;
        }
    }

    install_stop_handlers();
    // On a terminal, a single progress line is rewritten in place using "\r" and ESC[K, which
    // erases to the end of the line. Otherwise one line is printed per product, so logs keep every
    // outcome.
    const bool on_terminal = ::isatty(STDOUT_FILENO) == 1;
    QElapsedTimer clock;
    clock.start();
    bool line_open = false;
    // Called under the renderer's mutex, so `line_open` and the clock are used by one thread at a
    // time.
    const ProductDone done = [&](int finished, int total, const ProductResult &result) {
        const QString name = QFileInfo(result.product).fileName();
        // Failures go to stderr even with --quiet. An open progress line is ended first, so the
        // message starts on its own line.
        if (result.outcome == Outcome::Failed) {
            if (line_open) {
                print(stdout, QStringLiteral("\n"));
                line_open = false;
            }
            print(stderr, QStringLiteral("Failed to render %1: %2\n").arg(name, result.detail));
        }
        if (options->quiet)
            return;
        if (on_terminal) {
            // The 0.001 s floor keeps the rate finite, and `finished` is at least 1, so the rate
            // is positive. For example, 10 of 40 done after 5 s gives 2.0/s and 30 / 2 = 15 s,
            // shown as "0:15 left".
            const double seconds = std::max(clock.elapsed() / 1000.0, 0.001);
            const double rate = finished / seconds;
            print(stdout,
                  QStringLiteral("\r\033[K%1 / %2 products, %3/s, %4 left")
                          .arg(finished)
                          .arg(total)
                          .arg(rate, 0, 'f', 1)
                          .arg(duration_text((total - finished) / rate)));
            line_open = true;
        } else {
            QString line = QStringLiteral("[%1/%2] %3 %4")
                                   .arg(finished)
                                   .arg(total)
                                   .arg(outcome_name(result.outcome), name);
            if (result.outcome == Outcome::Skipped)
                line += QStringLiteral(" (%1)").arg(result.detail);
            else if (result.outcome == Outcome::Written)
                line += QStringLiteral(" -> %1").arg(
                        result.preset_outputs.isEmpty()
                                ? result.output
                                : result.preset_outputs.join(QStringLiteral(", ")));
            print(stdout, line + QLatin1Char('\n'));
        }
    };

    const Summary summary = render_products(*project, run, stop_signal, done);
    // Ends the rewritten progress line so later output starts on a fresh line.
    if (line_open)
        print(stdout, QStringLiteral("\n"));

    int status = exit_status(summary);
    // The summary is printed unless --quiet is given, but always after a stop, and then to stderr.
    if (!options->quiet || summary.stopped_by != 0) {
        QString text = QStringLiteral("Rendered: %1 / %2. Skipped: %3. Failed: %4.")
                               .arg(summary.written)
                               .arg(summary.products.size())
                               .arg(summary.skipped)
                               .arg(summary.failed);
        for (int i = 0; i < run.settings.presets.size(); ++i) {
            // For preset i, counts written products whose file list reaches position i.
            const int files = int(std::count_if(summary.products.cbegin(), summary.products.cend(),
                                                [i](const ProductResult &result) {
                                                    return result.outcome == Outcome::Written
                                                            && result.preset_outputs.size() > i;
                                                }));
            text += QStringLiteral(" %1: %2 %3.")
                            .arg(run.settings.presets.at(i).name)
                            .arg(files)
                            .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
        }
        const int low = int(
                std::count_if(summary.products.cbegin(), summary.products.cend(),
                              [](const ProductResult &result) { return result.low_contrast(); }));
        if (low > 0)
            text += QStringLiteral(" Low contrast: %1 %2 (see the report).")
                            .arg(low)
                            .arg(low == 1 ? QStringLiteral("product") : QStringLiteral("products"));
        if (summary.stopped_by != 0)
            text += QStringLiteral(" Stopped by %1 before the other products started.")
                            .arg(summary.stopped_by == SIGINT ? QStringLiteral("Ctrl+C")
                                                              : QStringLiteral("SIGTERM"));
        print(summary.stopped_by != 0 ? stderr : stdout, text + QLatin1Char('\n'));
    }
    // The report is written even after a stop or a failure. If writing it fails, a clean run's
    // status becomes 1, while a stop or failure status is kept.
    if (!options->report_path.isEmpty()) {
        if (const auto problem
            = write_whole_file(options->report_path,
                               report_json(options->project_path, *project, run, summary),
                               QStringLiteral("folder"))) {
            print(stderr,
                  program_error(QStringLiteral("Cannot write the report %1: %2")
                                        .arg(options->report_path, *problem)));
            if (status == render_cli::EXIT_DONE)
                status = render_cli::EXIT_SOME_FAILED;
        }
    }
    return status;
}

} // namespace render_runner

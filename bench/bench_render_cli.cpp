// tarvolin-render's throughput against the window's export measured in the same run: a project of
// 40 photo-like 4000 x 5000 JPEGs with two 1200 x 800 PNG logos each (one turned 17 degrees) at
// scale 1.0, quality 95; the window's "Output" command with scripted answers, then the built
// tarvolin-render with --jobs 1 and --jobs 2, each in a process of its own whose peak resident
// memory is read when it ends. Targets: --jobs 2 renders at least 1.30x as many products a second
// as the window; each renderer's peak resident memory is under 300 MiB; every run writes every
// product, and the renderer's mockups are the window's bytes.
//
//   bench_render_cli [--products N] [--renderer PATH]
//
// The renderer defaults to the tarvolin-render beside the bench folder (build/). Run with
// QT_QPA_PLATFORM=offscreen where there is no display.

#include "imaging/image.h"
#include "model/project_file.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "bench_folder.h"
#include "bench_photo.h"
#include "bench_prompter.h"
#include "bench_settings.h"
#include "verdict.h"

// The spawned renderer inherits this environment, including QT_QPA_PLATFORM and the XDG folders
// that main sets before it is started.
extern char **environ;

namespace {

// Plain logos, without the text.
bool write_logo(const QString &path, const QColor &colour)
{
    return bench::write_logo(path, colour, false);
}

// Every product photo is this size: a copy of one noisy JPEG.
constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;

using BenchPrompter = bench::ExportPrompter;

// A field left at -1 means the run was not measured. That happens when the spawn failed, when
// wait4 did not reap the child, or, for status, when the child did not exit normally.
struct Measured
{
    double seconds = -1;
    double peak_mib = -1;
    int status = -1;
};

// Runs the program to its end; its wall time and its own peak resident memory (wait4).
Measured run_child(const QString &program, const QStringList &arguments)
{
    // The QByteArrays keep the encoded bytes alive while posix_spawn reads them. The char pointers
    // are taken in a second loop, after storage stops growing, because push_back may move the
    // elements.
    std::vector<QByteArray> storage { QFile::encodeName(program) };
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    Measured measured;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a path; main passes an absolute one. The
    // clock starts before the spawn, so the seconds include process start-up.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return measured;
    int wait_status = 0;
    rusage usage {};
    // wait4 blocks until the child ends and fills in that child's rusage, so ru_maxrss is the
    // renderer's own peak and not the bench's. It is read as KiB: 262144 gives 256.0 MiB.
    if (wait4(pid, &wait_status, 0, &usage) != pid)
        return measured;
    measured.seconds = double(clock.nsecsElapsed()) / 1e9;
    measured.peak_mib = double(usage.ru_maxrss) / 1024.0;
    // A child killed by a signal gets status -1, so main never counts it as whole.
    measured.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return measured;
}

// Hashes each file's name and then its bytes, in name order. Two folders match only with the same
// names holding the same contents. Any unreadable file gives an empty digest, and the hex is cut
// to its first 16 characters for the table.
QByteArray folder_digest(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        hash.addData(name.toUtf8());
        hash.addData(file.readAll());
    }
    return hash.result().toHex().left(16);
}

} // namespace

int main(int argc, char *argv[])
{
    // Unset, the platform defaults to offscreen, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The settings are moved aside before any MainWindow exists, as isolate_settings requires.
    if (!bench::isolate_settings())
        return 1;
    imaging::initialise();

    // Arguments are read as flag and value pairs from index 1. An unknown flag skips its pair, and
    // a trailing flag with no value is ignored. A non-number or a value below 1 gives 1:
    // "--products x" reads as 0, then max gives 1.
    int products = 40;
    QString renderer = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../tarvolin-render"));
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == u"--products")
            products = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == u"--renderer")
            renderer = arguments.at(i + 1);
    }
    renderer = QFileInfo(renderer).absoluteFilePath();
    const std::string window_target = "the window's export writes every product";
    const std::string speed_target = "tarvolin-render --jobs 2 against the window's export";
    const auto same_target = [](int jobs) {
        return QStringLiteral("tarvolin-render --jobs %1 writes every product, the window's bytes")
                .arg(jobs)
                .toStdString();
    };
    const auto peak_target = [](int jobs) {
        return QStringLiteral("tarvolin-render --jobs %1 peak memory").arg(jobs).toStdString();
    };
    // Every target is registered before the first early return below.
    bench::Verdicts verdicts;
    verdicts.expect(window_target);
    for (const int jobs : { 1, 2 }) {
        verdicts.expect(same_target(jobs));
        verdicts.expect(peak_target(jobs));
    }
    verdicts.expect(speed_target);
    if (!QFileInfo(renderer).isExecutable()) {
        std::printf("no tarvolin-render at %s: build it first or pass --renderer\n",
                    qPrintable(renderer));
        return verdicts.finish();
    }

    QTemporaryDir dir;
    const QString photos = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    std::printf("Making %d products of %d x %d...\n", products, WIDTH, HEIGHT);
    // Only this photo is generated. The others are file copies of it, so each product decodes the
    // same bytes under its own name.
    const QString first = QDir(photos).filePath(QStringLiteral("product_000.jpg"));
    if (!bench::write_noisy_photo(first, WIDTH, HEIGHT)
        || !write_logo(dir.filePath(QStringLiteral("logo1.png")), QColor(30, 90, 200, 220))
        || !write_logo(dir.filePath(QStringLiteral("logo2.png")), QColor(200, 60, 30, 200))) {
        std::printf("could not write the images\n");
        return verdicts.finish();
    }
    Project project;
    project.products_folder = photos;
    project.logo_paths = { dir.filePath(QStringLiteral("logo1.png")),
                           dir.filePath(QStringLiteral("logo2.png")) };
    for (int i = 0; i < products; ++i) {
        const QString product = QDir(photos).filePath(
                QStringLiteral("product_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        // A failed copy ends the bench without a message.
        if (i > 0 && !QFile::copy(first, product))
            return verdicts.finish();
        project.shirt_paths.append(product);
        // Each product is keyed by its path and gets two placements: the first logo unrotated, the
        // second logo turned 17 degrees.
        project.placements.insert(product,
                                  { PlacementData { 1, QPointF(1400, 1600), QSizeF(1500, 1000), 0.0,
                                                    project.logo_paths.at(0), PrintSettings {} },
                                    PlacementData { 2, QPointF(2600, 3400), QSizeF(1000, 700), 17.0,
                                                    project.logo_paths.at(1), PrintSettings {} } });
    }
    project.export_scale = 1.0;
    project.export_quality = 95;
    const QString project_path = dir.filePath(QStringLiteral("bench.tarvolin"));
    // save returns an error text only on failure; on failure the bench prints it and stops.
    if (const auto error = project_file::save(project, project_path)) {
        std::printf("%s\n", qPrintable(*error));
        return verdicts.finish();
    }

    // The reference: the window's export of the same project, in this process. A run that did not
    // write every product is no reference.
    const QString window_out = dir.filePath(QStringLiteral("window"));
    QDir().mkpath(window_out);
    double window_seconds = -1;
    bool window_ok = false;
    // The process high-water mark so far, printed later to show how much of the window's peak came
    // before the export.
    const long peak_before_window = bench::peak_kib();
    {
        MainWindow window;
        // The raw pointer is kept so the messages can be read after ownership moves into the
        // window. It is used only inside this block, while the window lives.
        auto *prompter = new BenchPrompter(window_out);
        window.set_prompter(std::unique_ptr<Prompter>(prompter));
        window.project = project;
        QElapsedTimer clock;
        clock.start();
        window.output_all();
        window_seconds = double(clock.nsecsElapsed()) / 1e9;
        // The run counts only with exactly one message reporting N of N rendered and exactly N
        // files written. For 40 products the message must start "Export complete. Rendered: 40 /
        // 40.".
        window_ok = prompter->messages.size() == 1
                && prompter->messages.first().startsWith(
                        QStringLiteral("Export complete. Rendered: %1 / %1.").arg(products))
                && QDir(window_out).entryList(QDir::Files).size() == products;
        std::printf("window: %s (%s)\n", qPrintable(prompter->messages.join(QStringLiteral(" | "))),
                    verdicts.check(window_target, true, window_ok));
        // A failed reference leaves window_seconds at -1, so every ratio and the speedup print -1.
        if (!window_ok)
            window_seconds = -1;
    }
    // This is the whole bench process's high-water mark, covering the photo generation and the
    // export. It bounds the window's export from above, unlike the children's own ru_maxrss.
    const long peak_window = bench::peak_kib();

    struct Row
    {
        QString name;
        double seconds;
        double peak_mib;
        QByteArray digest;
        bool whole; // ran to its end and wrote every product
    };
    // rows[0] is the reference. Then rows[1] is --jobs 1 and rows[2] is --jobs 2; the target loop
    // and the speedup depend on that order.
    std::vector<Row> rows { { QStringLiteral("window export (reference)"), window_seconds,
                              peak_window / 1024.0, folder_digest(window_out), window_ok } };
    for (const int jobs : { 1, 2 }) {
        const QString out = dir.filePath(QStringLiteral("cli_%1").arg(jobs));
        // The out folder is not created here. If the renderer writes none, entryList finds no
        // files and the run is not whole.
        const Measured measured
                = run_child(renderer,
                            { project_path, QStringLiteral("--out=") + out,
                              QStringLiteral("--quiet"), QStringLiteral("--jobs=%1").arg(jobs) });
        const bool whole
                = measured.status == 0 && QDir(out).entryList(QDir::Files).size() == products;
        if (measured.status != 0)
            std::printf("tarvolin-render --jobs %d exited with %d\n", jobs, measured.status);
        // A run that is not whole keeps -1 for its time and memory, but its folder is still
        // digested.
        rows.push_back({ QStringLiteral("tarvolin-render --jobs %1").arg(jobs),
                         whole ? measured.seconds : -1, whole ? measured.peak_mib : -1,
                         folder_digest(out), whole });
    }

    std::printf("\n%d products, %d x %d, two logos, scale 1.0, quality 95\n", products, WIDTH,
                HEIGHT);
    std::printf("%-28s %9s %12s %10s %11s  %s\n", "run", "seconds", "products/s", "vs window",
                "peak MiB", "outputs");
    for (const Row &row : rows) {
        if (!row.whole) {
            std::printf("%-28s   not measured: the run did not write every product\n",
                        qPrintable(row.name));
            continue;
        }
        // rate is products per second, so 40 products in 20 s give 2.00. ratio is the window's
        // time over this run's, so above 1 means faster than the window; the reference row shows
        // 1.00x, and -1 means the reference failed.
        const double rate = products / row.seconds;
        const double ratio = window_seconds > 0 ? window_seconds / row.seconds : -1;
        std::printf("%-28s %9.2f %12.2f %9.2fx %11.1f  %s%s\n", qPrintable(row.name), row.seconds,
                    rate, ratio, row.peak_mib, row.digest.constData(),
                    row.digest == rows.front().digest ? " (same bytes)" : " (DIFFERENT)");
    }
    std::printf("(window peak: the whole bench process, %.1f MiB before the export)\n",
                peak_before_window / 1024.0);

    std::printf("\nTargets\n");
    // Starting at 1 skips the reference. i equals jobs because the rows were pushed for 1 and then
    // 2.
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row &row = rows[i];
        const int jobs = int(i);
        // The bytes are compared only with a whole reference.
        std::printf("  %s: %s\n", same_target(jobs).c_str(),
                    verdicts.check(same_target(jobs), row.whole && window_ok,
                                   row.digest == rows.front().digest));
        std::printf("  %s %.1f MiB, target < 300 MiB: %s\n", peak_target(jobs).c_str(),
                    row.peak_mib,
                    verdicts.check(peak_target(jobs), row.whole && bench::is_figure(row.peak_mib),
                                   row.peak_mib < 300));
    }
    // Both runs render the same products, so the time ratio equals the ratio of products per
    // second. A window time of 26 s against 20 s gives 1.30x, which just meets the target. The
    // speedup is -1 unless both runs wrote every product.
    const double speedup = rows[2].whole && window_ok ? window_seconds / rows[2].seconds : -1;
    std::printf("  %s: %.2fx, target >= 1.30x: %s\n", speed_target.c_str(), speedup,
                verdicts.at_least(speed_target, speedup, 1.30));
    return verdicts.finish();
}

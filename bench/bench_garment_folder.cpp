// The GUI thread while a folder's garments are found: the window loads a folder of 40 studio
// photos of tees, 4000 x 5000 pixels each, in many colours and framings (bench_tee_photo.h), with
// garment finding on, as the product list always does, and a 10 ms heartbeat measures the longest
// the GUI thread went without a beat until every thumbnail and its garment were in. The reference
// is the same load measured in the same run with garment finding off (thumbnails alone). Each way
// runs in a window of its own, alternating, `--rounds` times; the worst gap of each way is
// compared. Target: the longest gap while the garments are found at most 30 ms. Usage:
// bench_garment_folder [--count N (at least 40)] [--rounds R] [--folder PATH]. The generated folder
// is kept under /tmp between runs (delete it to make it again).

#include "library/list_thumbnails.h"
#include "library/product_browser.h"
#include "library/thumbnail_cache.h"
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "bench_folder.h"
#include "bench_prompter.h"
#include "bench_settings.h"
#include "bench_tee_photo.h"
#include "verdict.h"

namespace {

constexpr double TARGET_GAP_MS = 30;

// Makes the folder of `count` tee photos unless a complete one is already there, and reads every
// file once so that both ways find them in the page cache; `bytes` gets their size on disk. Empty
// when the photos could not be written.
QStringList prepared_tees(const QString &folder, int count, qint64 *bytes)
{
    const QString marker = folder + QStringLiteral("/.complete");
    QFile done(marker);
    const bool complete
            = done.open(QIODevice::ReadOnly) && done.readAll().trimmed().toInt() == count;
    done.close();
    const QColor garments[] = { QColor(250, 250, 250), QColor(25, 35, 80),  QColor(190, 30, 40),
                                QColor(128, 128, 130), QColor(20, 20, 22),  QColor(60, 140, 70),
                                QColor(240, 200, 60),  QColor(120, 80, 160) };
    const QColor backdrops[] = { QColor(236, 236, 234), QColor(140, 140, 140),
                                 QColor(225, 228, 235), QColor(70, 70, 72), QColor(205, 200, 190) };
    if (!complete) {
        QDir().mkpath(folder);
        std::printf("generating %d tee photos of %d x %d in %s (once; kept for later runs)...\n",
                    count, bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT, qPrintable(folder));
        std::fflush(stdout);
        for (int i = 0; i < count; ++i) {
            const bench::TeeFraming framing {
                0.55 + 0.05 * (i % 6), QPointF(0.42 + 0.04 * (i % 5), 0.46 + 0.02 * (i % 4))
            };
            QRectF drawn;
            if (!bench::write_tee_photo(folder + QLatin1Char('/') + bench::photo_name(i),
                                        bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT,
                                        garments[i % std::size(garments)],
                                        backdrops[(i / 2) % std::size(backdrops)], &drawn, framing,
                                        quint32(i + 1))) {
                std::fprintf(stderr, "could not write the photos to %s\n", qPrintable(folder));
                return {};
            }
        }
        QFile out(marker);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(QByteArray::number(count));
    }
    QStringList paths;
    *bytes = 0;
    for (int i = 0; i < count; ++i) {
        paths.append(folder + QLatin1Char('/') + bench::photo_name(i));
        QFile file(paths.last());
        if (file.open(QIODevice::ReadOnly))
            *bytes += file.readAll().size();
    }
    return paths;
}

struct LoadFigures
{
    double all_in_ms = -1;
    double longest_gap_ms = -1;
    int gaps_over_20 = 0;
    int gaps_over_30 = 0;
    int searched = 0; // photos whose garment search is done (found or not)
    int found = 0;
    double cpu_ms = 0;
    bool all_in = false; // every thumbnail arrived in time
};

// A window that loads a small folder first (so that the folder measured keeps that product on
// the canvas and measures the list alone), then `folder` from inside the event loop with the
// heartbeat running, until every thumbnail is in.
LoadFigures load_folder(const QString &first_folder, const QString &folder,
                        const QStringList &paths, bool find_garments)
{
    MainWindow w;
    auto owned = std::make_unique<bench::FolderPrompter>();
    bench::FolderPrompter &prompter = *owned;
    w.set_prompter(std::move(owned));
    // Set before the first request, as the product list sets it on.
    w.products().product_thumbnails().cache().set_find_garments(find_garments);
    w.show();
    prompter.folders.append(first_folder);
    w.tool_actions().at(0)->trigger();
    (void)w.wait_for_thumbnails(60000);

    LoadFigures figures;
    bench::Heartbeat heartbeat;
    QElapsedTimer clock;
    heartbeat.start();
    QEventLoop settle;
    QTimer::singleShot(30, &settle, &QEventLoop::quit); // the heartbeat's first ticks
    settle.exec();
    const double cpu_before = bench::process_cpu_ms();
    prompter.folders.append(folder);
    QTimer::singleShot(0, &w, [&] {
        clock.start();
        w.tool_actions().at(0)->trigger();
    });
    QEventLoop started;
    QTimer::singleShot(0, &started, &QEventLoop::quit);
    started.exec();
    figures.all_in = w.wait_for_thumbnails(600000);
    // The garments arrive with their thumbnails; what is queued behind the last one runs too.
    QEventLoop drain;
    QTimer::singleShot(50, &drain, &QEventLoop::quit);
    drain.exec();
    figures.all_in_ms = clock.nsecsElapsed() / 1e6;
    figures.longest_gap_ms = heartbeat.stop_ms();
    figures.cpu_ms = bench::process_cpu_ms() - cpu_before;
    figures.gaps_over_20 = heartbeat.gaps_over(20);
    figures.gaps_over_30 = heartbeat.gaps_over(30);
    for (const QString &path : paths) {
        const bool found = w.project.garments.contains(path);
        figures.found += found ? 1 : 0;
        figures.searched += found || w.products().garment_missing(path) ? 1 : 0;
    }
    if (!figures.all_in)
        std::printf("  thumbnails did not all arrive within 10 minutes\n");
    if (!prompter.messages.isEmpty())
        std::printf("  messages shown: %s\n", qPrintable(prompter.messages.join(" | ")));
    return figures;
}

void print_load(const char *name, const LoadFigures &f, int count)
{
    std::printf("  %-22s all in %7.0f ms, %.2f cores busy; longest gap %6.1f ms; beats late "
                "by > 10 ms: %d, by > 20 ms: %d; garments searched %d of %d, found %d\n",
                name, f.all_in_ms, f.cpu_ms / std::max(1.0, f.all_in_ms), f.longest_gap_ms,
                f.gaps_over_20, f.gaps_over_30, f.searched, count, f.found);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string gap_target = "longest GUI gap while a folder's garments are found";
    bench::Verdicts verdicts;
    verdicts.expect(gap_target);
    if (!bench::isolate_settings())
        return verdicts.finish();

    int count = 40;
    int rounds = 1;
    QString folder;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count"))
            count = std::max(40, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--folder"))
            folder = args.at(i + 1);
    }
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/tarvolin-bench-garment-tees-%1").arg(count);
    qint64 bytes = 0;
    const QStringList paths = prepared_tees(folder, count, &bytes);
    if (paths.isEmpty())
        return verdicts.finish();
    const QString first_folder = folder + QStringLiteral("-first");
    QDir().mkpath(first_folder);
    QImage small(64, 80, QImage::Format_RGB32);
    small.fill(Qt::gray);
    small.save(first_folder + QStringLiteral("/first.jpg"));

    std::printf("%d JPEG tee photos of %d x %d, %.1f MB on disk; %d rounds; %d cores; load average "
                "%s\n",
                count, bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT, bytes / 1e6, rounds,
                QThread::idealThreadCount(), bench::load_average().constData());
    std::fflush(stdout);

    double worst_on = -1, worst_off = -1;
    bool measured = true;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d:\n", round);
        const LoadFigures off = load_folder(first_folder, folder, paths, false);
        print_load("garment finding off:", off, count);
        const LoadFigures on = load_folder(first_folder, folder, paths, true);
        print_load("garment finding on:", on, count);
        // A load that did not bring every thumbnail and search every photo measures nothing.
        measured = measured && off.all_in && on.all_in && on.searched == count && off.searched == 0;
        worst_off = std::max(worst_off, off.longest_gap_ms);
        worst_on = std::max(worst_on, on.longest_gap_ms);
    }
    std::printf("%s: %.1f ms (reference, garment finding off: %.1f ms; target <= %.0f ms): %s\n",
                gap_target.c_str(), worst_on, worst_off, TARGET_GAP_MS,
                verdicts.check(gap_target, measured && bench::is_figure(worst_on),
                               worst_on <= TARGET_GAP_MS));
    return verdicts.finish();
}

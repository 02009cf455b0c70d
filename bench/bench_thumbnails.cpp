// The product list on a folder of 100 photos of 4000 x 5000 pixels, in one run:
//  - the time until every thumbnail is in the list, against decoding every file at full size and
//    scaling it down (the naive way), measured here too;
//  - the longest the GUI thread was blocked while the folder loaded, by a 10 ms heartbeat timer;
//  - the time of each "Product Size" slider step from 64 to 200.
// Targets: every thumbnail in at least 8x faster than the naive way, no stall over 50 ms while the
// folder loads, every slider step under 50 ms.
// The generated folder is kept under /tmp between runs (delete it to make it again).
// Usage: bench_thumbnails [--count N] [--folder PATH]. QT_QPA_PLATFORM defaults to offscreen.

#include "common/prompter.h"
#include "imaging/display_read.h"
#include "library/product_browser.h"
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QPixmap>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_folder.h"
#include "bench_prompter.h"
#include "bench_settings.h"
#include "verdict.h"

namespace {

using bench::Heartbeat;
using bench::process_cpu_ms;

using BenchPrompter = bench::FolderPrompter;

struct LoadFigures
{
    double all_in_ms = 0;
    double longest_stall_ms = 0;
    double load_call_ms = 0; // the "Load Products Folder" handler itself
    int gaps_over_20 = 0;
    int gaps_over_50 = 0;
    int with_icon = 0;
    bool all_in = false; // every thumbnail arrived in time
};

// Loads `folder` into the window from inside the event loop, with the heartbeat running, and
// waits for every thumbnail.
LoadFigures load_and_wait(MainWindow &w, BenchPrompter &prompter, const QString &folder)
{
    Heartbeat heartbeat;
    LoadFigures figures;
    QElapsedTimer clock;
    heartbeat.start();
    QEventLoop settle;
    QTimer::singleShot(30, &settle, &QEventLoop::quit); // the heartbeat's first ticks
    settle.exec();
    prompter.folders.append(folder);
    QTimer::singleShot(0, &w, [&] {
        clock.start();
        w.tool_actions().at(0)->trigger();
        figures.load_call_ms = clock.nsecsElapsed() / 1e6;
    });
    QEventLoop started;
    QTimer::singleShot(0, &started, &QEventLoop::quit);
    started.exec();
    figures.all_in = w.wait_for_thumbnails(600000);
    if (!figures.all_in)
        std::printf("  thumbnails did not all arrive within 10 minutes\n");
    figures.all_in_ms = clock.nsecsElapsed() / 1e6;
    figures.longest_stall_ms = heartbeat.stop_ms();
    figures.gaps_over_20 = heartbeat.gaps_over(20);
    figures.gaps_over_50 = heartbeat.gaps_over(50);
    for (int row = 0; row < w.products().shirt_list()->count(); ++row)
        figures.with_icon += w.products().shirt_list()->item(row)->icon().isNull() ? 0 : 1;
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string speed_target = "every thumbnail in, against the naive way";
    const std::string stall_target = "longest GUI stall while the folder loads";
    const std::string slider_target = "longest slider step";
    bench::Verdicts verdicts;
    for (const std::string &target : { speed_target, stall_target, slider_target })
        verdicts.expect(target);
    if (!bench::isolate_settings())
        return verdicts.finish();

    int count = 100;
    QString folder;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count"))
            count = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--folder"))
            folder = args.at(i + 1);
    }
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/tarvolin-bench-thumbnails-%1").arg(count);
    qint64 bytes = 0;
    const QStringList paths = bench::prepared_photos(folder, count, &bytes);
    if (paths.isEmpty())
        return verdicts.finish();
    // A one-product folder shown first, so that loading the big folder measures the list alone
    // (a later folder keeps the product already on the canvas).
    const QString small_folder = folder + QStringLiteral("-first");
    QDir().mkpath(small_folder);
    QImage small(64, 80, QImage::Format_RGB32);
    small.fill(Qt::gray);
    small.save(small_folder + QStringLiteral("/first.jpg"));

    std::printf("%d JPEG photos of %d x %d, %.1f MB on disk; %d cores; load average %s\n", count,
                bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT, bytes / 1e6, QThread::idealThreadCount(),
                bench::load_average().constData());
    std::fflush(stdout);

    // The naive way: each file decoded whole in one thread, then scaled fast to 96 x 96.
    QElapsedTimer clock;
    clock.start();
    double cpu_before = process_cpu_ms();
    int naive_icons = 0;
    for (const QString &path : std::as_const(paths)) {
        QImageReader reader(path);
        reader.setAllocationLimit(512);
        const QPixmap full = QPixmap::fromImage(reader.read());
        naive_icons += full.scaled(96, 96, Qt::KeepAspectRatio).isNull() ? 0 : 1;
    }
    const double naive_ms = clock.nsecsElapsed() / 1e6;
    std::printf("naive (full decode + fast scale, GUI thread): %8.0f ms  (%.0f ms per photo, %d "
                "icons; %.2f cores busy)\n",
                naive_ms, naive_ms / count, naive_icons,
                (process_cpu_ms() - cpu_before) / naive_ms);
    std::fflush(stdout);

    // The reduced-size decode alone, in this thread, for the per-photo cost.
    clock.restart();
    const int sample = std::min(count, 10);
    for (int i = 0; i < sample; ++i)
        (void)imaging::read_thumbnail(paths.at(i), 200);
    std::printf("reduced-size decode alone, one thread:        %8.1f ms per photo\n",
                clock.nsecsElapsed() / 1e6 / sample);
    std::fflush(stdout);

    MainWindow w;
    auto owned = std::make_unique<BenchPrompter>();
    BenchPrompter &prompter = *owned;
    w.set_prompter(std::move(owned));
    w.show();
    load_and_wait(w, prompter, small_folder);

    cpu_before = process_cpu_ms();
    const LoadFigures load = load_and_wait(w, prompter, folder);
    const double load_cores = (process_cpu_ms() - cpu_before) / load.all_in_ms;
    // A load that did not bring every thumbnail is no measure of one that does.
    const bool loaded = load.all_in && load.with_icon == count && naive_icons == count;
    const double speedup = loaded ? naive_ms / std::max(1.0, load.all_in_ms) : -1;
    std::printf("product list, every thumbnail in:             %8.0f ms  (%d of %d icons; "
                "%.2f cores busy; %.1fx faster than naive, target >= 8x: %s)\n",
                load.all_in_ms, load.with_icon, count, load_cores, speedup,
                verdicts.at_least(speed_target, speedup, 8.0));
    std::printf("longest GUI stall while loading (10 ms beat): %8.1f ms  (target <= 50 ms: %s); "
                "load handler %.1f ms; beats late by > 10 ms: %d, by > 40 ms: %d\n",
                load.longest_stall_ms,
                verdicts.check(stall_target, loaded, load.longest_stall_ms <= 50.0),
                load.load_call_ms, load.gaps_over_20, load.gaps_over_50);

    // Slider steps from 64 to 200, each with the relayout and repaint it causes.
    w.products().products_size_slider()->setValue(64);
    QCoreApplication::processEvents();
    std::vector<double> steps;
    double handler_total = 0;
    for (int size = 72; size <= 200; size += 8) {
        clock.restart();
        w.products().products_size_slider()->setValue(size);
        handler_total += clock.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        steps.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double longest_step = *std::max_element(steps.begin(), steps.end());
    double total = 0;
    for (double step : steps)
        total += step;
    std::printf("slider step 64 -> 200 (%zu steps of 8):        %8.1f ms longest, %.1f ms mean "
                "(%.1f ms in the handler, the rest relayout and repaint), pending decodes after: "
                "%s  (target < 50 ms: %s)\n",
                steps.size(), longest_step, total / double(steps.size()),
                handler_total / double(steps.size()), w.thumbnails_pending() ? "yes" : "none",
                verdicts.check(slider_target, loaded, longest_step < 50.0));

    // For reference: the first folder of a run also puts its first photo on the canvas, one
    // full-size decode in the GUI thread that the list itself does not need.
    MainWindow fresh;
    auto fresh_owned = std::make_unique<BenchPrompter>();
    BenchPrompter &fresh_prompter = *fresh_owned;
    fresh.set_prompter(std::move(fresh_owned));
    fresh.show();
    const LoadFigures first = load_and_wait(fresh, fresh_prompter, folder);
    std::printf("for reference, first folder of a run (adds the canvas decode of its first photo): "
                "all in %.0f ms, longest stall %.1f ms\n",
                first.all_in_ms, first.longest_stall_ms);
    if (!prompter.messages.isEmpty() || !fresh_prompter.messages.isEmpty())
        std::printf(
                "messages shown: %s\n",
                qPrintable(
                        (prompter.messages + fresh_prompter.messages).join(QStringLiteral(" | "))));
    return verdicts.finish();
}

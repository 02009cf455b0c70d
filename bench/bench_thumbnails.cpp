// The product list on a folder of 100 photos of 4000 x 5000 pixels, in one run:
//  - the time until every thumbnail is in the list, against decoding every file at full size and
//    scaling it down (the naive way), measured here too;
//  - the longest the GUI thread was blocked while the folder loaded, by a 10 ms heartbeat timer;
//  - the time of each "Product Size" slider step from 64 to 200.
// The generated folder is kept under /tmp between runs (delete it to make it again).
// Usage: bench_thumbnails [--count N] [--folder PATH]. QT_QPA_PLATFORM defaults to offscreen.

#include "imaging/display_read.h"
#include "shell/main_window.h"
#include "shell/prompter.h"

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

#include "bench_photo.h"

#include <jpeglib.h>
#include <sys/resource.h>

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;

// Soft gradients, a few large shapes and fine grain: the size and entropy of a camera photo.
bool write_photo(const QString &path, int variant)
{
    quint32 state = 2463534242u + static_cast<quint32>(variant) * 7919u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int cx = 800 + (variant * 373) % 2400;
    const int cy = 1000 + (variant * 587) % 3000;
    const int radius = 700 + (variant * 131) % 900;
    return bench::write_jpeg(path, WIDTH, HEIGHT, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < WIDTH; ++x) {
            const int grain = int(next() % 13) - 6;
            const qint64 dx = x - cx;
            const qint64 dy = y - cy;
            const bool inside = dx * dx + dy * dy < qint64(radius) * radius;
            const int stripe = ((x / 180 + y / 240 + variant) % 5) * 12;
            const int r = (inside ? 200 : 60 + x * 120 / WIDTH) + grain;
            const int g = (inside ? 70 + stripe : 90 + y * 100 / HEIGHT) + grain;
            const int b = (inside ? 60 : 120 + stripe + variant % 60) + grain;
            row[size_t(x) * 3 + 0] = JSAMPLE(std::clamp(r, 0, 255));
            row[size_t(x) * 3 + 1] = JSAMPLE(std::clamp(g, 0, 255));
            row[size_t(x) * 3 + 2] = JSAMPLE(std::clamp(b, 0, 255));
        }
    });
}

QString photo_name(int index)
{
    return QStringLiteral("photo_%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
}

// Makes the folder unless a complete one is already there.
bool ensure_folder(const QString &folder, int count)
{
    const QString marker = folder + QStringLiteral("/.complete");
    QFile done(marker);
    if (done.open(QIODevice::ReadOnly) && done.readAll().trimmed().toInt() == count)
        return true;
    done.close();
    QDir().mkpath(folder);
    std::printf("generating %d photos of %d x %d in %s (once; kept for later runs)...\n", count,
                WIDTH, HEIGHT, qPrintable(folder));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (!write_photo(folder + QLatin1Char('/') + photo_name(i), i + 1))
            return false;
    }
    QFile out(marker);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QByteArray::number(count));
    std::printf("generated in %.1f s\n", clock.elapsed() / 1000.0);
    return true;
}

// Answers the folder chooser with the folders it is given, in order, and cancels the rest.
class BenchPrompter : public Prompter
{
public:
    QStringList folders;
    QStringList messages;
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        messages.append(text);
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override
    {
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *) override { return QDialog::Rejected; }
};

// Longest gap between the ticks of a 10 ms timer while it runs.
class Heartbeat
{
public:
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ns = 0;
        gaps_ns.clear();
        clock.start();
        last_ns = 0;
        timer.start();
    }
    double stop_ms()
    {
        tick();
        timer.stop();
        return longest_ns / 1e6;
    }
    int gaps_over(int ms) const
    {
        return int(std::count_if(gaps_ns.begin(), gaps_ns.end(),
                                 [ms](qint64 gap) { return gap > qint64(ms) * 1000000; }));
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longest_ns = std::max(longest_ns, now - last_ns);
        gaps_ns.push_back(now - last_ns);
        last_ns = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last_ns = 0;
    qint64 longest_ns = 0;
    std::vector<qint64> gaps_ns;
};

struct LoadFigures
{
    double all_in_ms = 0;
    double longest_stall_ms = 0;
    double load_call_ms = 0; // the "Load Products Folder" handler itself
    int gaps_over_20 = 0;
    int gaps_over_50 = 0;
    int with_icon = 0;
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
        w.tool_actions.at(0)->trigger();
        figures.load_call_ms = clock.nsecsElapsed() / 1e6;
    });
    QEventLoop started;
    QTimer::singleShot(0, &started, &QEventLoop::quit);
    started.exec();
    if (!w.wait_for_thumbnails(600000))
        std::printf("  thumbnails did not all arrive within 10 minutes\n");
    figures.all_in_ms = clock.nsecsElapsed() / 1e6;
    figures.longest_stall_ms = heartbeat.stop_ms();
    figures.gaps_over_20 = heartbeat.gaps_over(20);
    figures.gaps_over_50 = heartbeat.gaps_over(50);
    for (int row = 0; row < w.shirt_list->count(); ++row)
        figures.with_icon += w.shirt_list->item(row)->icon().isNull() ? 0 : 1;
    return figures;
}

// CPU time used by this process so far, all threads.
double process_cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

const char *verdict(bool ok)
{
    return ok ? "PASS" : "FAIL";
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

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
    if (!ensure_folder(folder, count)) {
        std::fprintf(stderr, "could not write the photos to %s\n", qPrintable(folder));
        return 1;
    }
    QStringList paths;
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        paths.append(folder + QLatin1Char('/') + photo_name(i));
        QFile file(paths.last());
        // Read once, so that both ways below find the files in the page cache.
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    // A one-product folder shown first, so that loading the big folder measures the list alone
    // (a later folder keeps the product already on the canvas).
    const QString small_folder = folder + QStringLiteral("-first");
    QDir().mkpath(small_folder);
    QImage small(64, 80, QImage::Format_RGB32);
    small.fill(Qt::gray);
    small.save(small_folder + QStringLiteral("/first.jpg"));

    std::printf("%d JPEG photos of %d x %d, %.1f MB on disk; %d cores; load average %s\n", count,
                WIDTH, HEIGHT, bytes / 1e6, QThread::idealThreadCount(),
                [] {
                    QFile load(QStringLiteral("/proc/loadavg"));
                    return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed().left(14)
                                                          : QByteArray("?");
                }()
                        .constData());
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
    const double speedup = naive_ms / std::max(1.0, load.all_in_ms);
    std::printf("product list, every thumbnail in:             %8.0f ms  (%d of %d icons; "
                "%.2f cores busy; %.1fx faster than naive, target >= 8x: %s)\n",
                load.all_in_ms, load.with_icon, count, load_cores, speedup,
                verdict(speedup >= 8.0));
    std::printf("longest GUI stall while loading (10 ms beat): %8.1f ms  (target <= 50 ms: %s); "
                "load handler %.1f ms; beats late by > 10 ms: %d, by > 40 ms: %d\n",
                load.longest_stall_ms, verdict(load.longest_stall_ms <= 50.0), load.load_call_ms,
                load.gaps_over_20, load.gaps_over_50);

    // Slider steps from 64 to 200, each with the relayout and repaint it causes.
    w.products_size_slider->setValue(64);
    QCoreApplication::processEvents();
    std::vector<double> steps;
    double handler_total = 0;
    for (int size = 72; size <= 200; size += 8) {
        clock.restart();
        w.products_size_slider->setValue(size);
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
                verdict(longest_step < 50.0));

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
    return 0;
}

// Browsing a folder of 100 photos of 4000 x 5000 pixels, in one run:
//  (a) clicks on products far apart: the longest GUI-thread stall (10 ms heartbeat), the time
//      until the canvas shows the product (its placeholder, painted) and until its full pixels
//      are painted, against a plain decode of such a photo on the GUI thread in the same run;
//  (b) paging down through 20 products with the Down key at 2 steps a second: how many steps
//      land on a photo whose full pixels are already there, and the longest stall;
//  (c) the product list's thumbnails: the first open against today's way (the reduced-size
//      decode, no shared cache) and, per core, against libjpeg-turbo's own 1/8 decode running on
//      every core at once (and, for reference, on one thread alone); the second open, in a new
//      process with the shared cache warm, against the naive way (every photo decoded whole,
//      then scaled);
//  (d) paging down a folder of 20 photos of mixed shapes and sizes (4000 x 5000, 6000 x 4000 and
//      3000 x 3000 in turn) with the Down key, 2 steps a second: for each switch, the longest gap
//      between the ticks of a 1 ms timer on the GUI thread (how long it was held at a stretch,
//      with the CPU time the GUI thread itself used in that gap), target <= 30 ms on every switch;
//      and the events the GUI thread took 8 ms or more to dispatch during each switch, by type
//      and receiver, to tell what held it.
// Every target prints PASS, FAIL or NOT MEASURED (a photo that never arrived, a child that gave
// nothing); the exit status is 0 only when every target was measured and met.
// The machine is shared with other builds: figures are medians of several runs where that is
// affordable, and vary from run to run. The photo folders are kept under /tmp between runs (delete
// them to make them again). Photos under /tmp are never written to the shared cache by the
// program; the benchmark points the cache at a folder of its own and lifts that rule for its
// photos. Usage: bench_browsing [--count N] [--folder PATH] [--parts abcd] [--mixed-folder PATH]
// [--trace]; --trace adds each slow event's start on CLOCK_MONOTONIC, to pick its samples out of
// `perf record -k CLOCK_MONOTONIC -t PID --call-graph dwarf`. QT_QPA_PLATFORM defaults to
// offscreen.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "common/prompter.h"
#include "imaging/display_read.h"
#include "library/list_thumbnails.h"
#include "library/product_browser.h"
#include "library/product_loader.h"
#include "library/shared_thumbnails.h"
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "bench_prompter.h"
#include "bench_settings.h"
#include "verdict.h"

namespace {

using bench::median;

using BenchPrompter = bench::FolderPrompter;

double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

qint64 monotonic_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's events that took long to dispatch, for telling what held it: each outermost
// event dispatched on the GUI thread is timed; those of `threshold_ms` or more are kept with the
// switch that was going on (`phase`).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct SlowEvent
    {
        int phase;
        double ms;
        double cpu_ms;
        QEvent::Type type;
        QByteArray receiver;
        qint64 start_ns; // CLOCK_MONOTONIC, as `perf record -k CLOCK_MONOTONIC` stamps samples
    };

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth > 0 || !recording || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        // Read before the dispatch: the receiver may be gone after it.
        const QEvent::Type type = event->type();
        QByteArray name = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty())
            name += " \"" + receiver->objectName().toUtf8() + '"';
        ++depth;
        QElapsedTimer clock;
        clock.start();
        const double cpu_before = thread_cpu_ms();
        const qint64 start_ns = monotonic_ns();
        const bool done = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        --depth;
        if (ms >= threshold_ms)
            slow.push_back({ phase, ms, thread_cpu_ms() - cpu_before, type, name, start_ns });
        return done;
    }

    bool recording = false;
    int phase = -1;
    double threshold_ms = 8;
    std::vector<SlowEvent> slow;

private:
    int depth = 0;
};

// What an event type is called, for the slow events' list.
QByteArray event_name(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress: return "KeyPress";
    case QEvent::KeyRelease: return "KeyRelease";
    case QEvent::Timer: return "Timer";
    case QEvent::MetaCall: return "MetaCall (a queued call or signal)";
    case QEvent::UpdateRequest: return "UpdateRequest (painting)";
    case QEvent::Paint: return "Paint";
    case QEvent::LayoutRequest: return "LayoutRequest";
    case QEvent::DeferredDelete: return "DeferredDelete";
    default: return QByteArray::number(int(type));
    }
}

// Ticks of a 1 ms timer on the GUI thread: the gaps between them, each with the CPU time the GUI
// thread used in it, credited to the switch going on when the gap ended.
class SwitchGaps
{
public:
    struct Gap
    {
        double ms = -1;
        double cpu_ms = -1;
    };

    explicit SwitchGaps(int switches) : longest(size_t(switches)), busy(size_t(switches))
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        clock.start();
        last_ns = 0;
        last_cpu = thread_cpu_ms();
        timer.start();
    }
    // The gaps ending from now on belong to switch `index`.
    void begin(int index)
    {
        tick();
        phase = index;
    }
    void stop()
    {
        tick();
        timer.stop();
        phase = -1;
    }
    [[nodiscard]] const Gap &of(int index) const { return longest.at(size_t(index)); }
    // The CPU time the GUI thread used while switch `index` went on, gaps and ticks alike.
    [[nodiscard]] double cpu_of(int index) const { return busy.at(size_t(index)); }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = thread_cpu_ms();
        const Gap gap { (now - last_ns) / 1e6, cpu - last_cpu };
        last_ns = now;
        last_cpu = cpu;
        if (phase < 0 || phase >= int(longest.size()))
            return;
        busy[size_t(phase)] += gap.cpu_ms;
        Gap &worst = longest[size_t(phase)];
        if (gap.ms > worst.ms)
            worst = gap;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last_ns = 0;
    double last_cpu = 0;
    int phase = -1;
    std::vector<Gap> longest;
    std::vector<double> busy;
};

// The shapes of the mixed folder of (d), in the order they come round.
constexpr QSize MIXED_SHAPES[] = { { 4000, 5000 }, { 6000, 4000 }, { 3000, 3000 } };
constexpr int MIXED_COUNT = 20;

// The folder of (d), made when it is not there yet, every file read once into the page cache.
QStringList prepared_mixed(const QString &folder)
{
    const QString marker = folder + QStringLiteral("/.complete");
    QFile done(marker);
    const bool complete = done.open(QIODevice::ReadOnly)
            && done.readAll().trimmed() == QByteArray::number(MIXED_COUNT);
    done.close();
    if (!complete) {
        QDir().mkpath(folder);
        std::printf("generating %d photos of mixed shapes in %s (once; kept for later runs)...\n",
                    MIXED_COUNT, qPrintable(folder));
        std::fflush(stdout);
    }
    QStringList paths;
    for (int i = 0; i < MIXED_COUNT; ++i) {
        const QSize shape = MIXED_SHAPES[i % std::size(MIXED_SHAPES)];
        paths.append(folder + QLatin1Char('/') + bench::photo_name(i));
        if (!complete
            && !bench::write_varied_photo(paths.last(), i + 101, shape.width(), shape.height())) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(paths.last()));
            return {};
        }
        QFile file(paths.last());
        if (file.open(QIODevice::ReadOnly))
            (void)file.readAll();
    }
    if (!complete) {
        QFile out(marker);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(QByteArray::number(MIXED_COUNT));
    }
    return paths;
}

template<typename Done>
bool spin_until(Done done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        spin(5);
    }
    return true;
}

SharedThumbnailSettings bench_cache(const QString &cache_home)
{
    SharedThumbnailSettings settings = SharedThumbnailSettings::from_environment();
    settings.cache_home = cache_home;
    settings.unshared_folders.clear();
    return settings;
}

struct ListFigures
{
    double ms = 0;
    double cpu_ms = 0;
    int icons = 0;
};

// Fills a product-sized list with `paths` through `decoder` and waits for every thumbnail.
ListFigures fill_list(const QStringList &paths, ThumbnailCache::Decoder decoder)
{
    QListWidget list;
    list.setIconSize(QSize(96, 96));
    ListThumbnails thumbnails(&list, 200, std::move(decoder));
    ListFigures figures;
    const double cpu_before = bench::process_cpu_ms();
    QElapsedTimer clock;
    clock.start();
    thumbnails.start_generation();
    for (const QString &path : paths) {
        auto *item = new QListWidgetItem(path.section(QLatin1Char('/'), -1));
        item->setData(Qt::UserRole, path);
        list.addItem(item);
        thumbnails.show_item(list.count() - 1);
    }
    spin_until([&] { return !thumbnails.pending(); }, 600000);
    figures.ms = clock.nsecsElapsed() / 1e6;
    figures.cpu_ms = bench::process_cpu_ms() - cpu_before;
    for (int row = 0; row < list.count(); ++row)
        figures.icons += list.item(row)->icon().isNull() ? 0 : 1;
    return figures;
}

// CPU time a photo of libjpeg-turbo's 1/8 decode of the whole folder, on as many threads as the
// list's thumbnail workers use.
double all_cores_decode_cpu(const QStringList &paths)
{
    std::atomic<int> next = 0;
    const double before = bench::process_cpu_ms();
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, QThread::idealThreadCount()); ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < paths.size(); i = next++)
                bench::libjpeg_decode(paths.at(i), 8);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return (bench::process_cpu_ms() - before) / paths.size();
}

// The child process of (c): the folder opened a second time, the shared cache warm.
int second_open(const QString &folder, const QString &cache_home, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + QLatin1Char('/') + bench::photo_name(i));
    auto decodes = std::make_shared<std::atomic<int>>(0);
    const SharedThumbnails shared(bench_cache(cache_home));
    const ListFigures figures
            = fill_list(paths, shared.decoder([decodes](const QString &path, int side) {
                  ++*decodes;
                  return imaging::read_thumbnail(path, side);
              }));
    std::printf("SECOND_OPEN %.3f %d %d\n", figures.ms, decodes->load(), figures.icons);
    return 0;
}

// The targets, as the verdicts list them.
constexpr char FIRST_OPEN[] = "(c) first open's CPU a photo against today's way";
constexpr char FIRST_OPEN_FLOOR[] = "(c) first open per core against libjpeg-turbo's 1/8 decode";
constexpr char SECOND_OPEN[] = "(c) second open against the naive way";
constexpr char CLICK_GAP[] = "(a) the GUI thread's longest gap at a click";
constexpr char CLICK_PLACEHOLDER[] = "(a) the canvas shows the product";
constexpr char CLICK_FULL[] = "(a) full pixels against the plain decode";
constexpr char PAGING_READY[] = "(b) paging lands on full pixels";
constexpr char MIXED_GAP[] = "(d) mixed shapes: the GUI thread's longest gap on every switch";
constexpr char MIXED_LAST[] = "(d) mixed shapes: the last photo arrives";

// Parts (a), (b) and (c), on the folder of `count` photos of 4000 x 5000.
void browse_folder(QString folder, int count, const QString &parts, bench::Verdicts &verdicts)
{
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/tarvolin-bench-thumbnails-%1").arg(count);
    qint64 bytes = 0;
    const QStringList paths = bench::prepared_photos(folder, count, &bytes);
    if (paths.isEmpty())
        return;
    const QString cache_home = folder + QStringLiteral("-cache");
    const auto clear_cache = [&] { QDir(cache_home).removeRecursively(); };
    clear_cache();
    const SharedThumbnails shared(bench_cache(cache_home));

    std::printf("%d JPEG photos of %d x %d, %.1f MB; %d cores; load average %s\n", count,
                bench::PHOTO_WIDTH, bench::PHOTO_HEIGHT, bytes / 1e6, QThread::idealThreadCount(),
                bench::load_average().constData());
    std::printf(
            "The machine is shared with other builds: medians, and they vary between runs.\n\n");
    std::fflush(stdout);

    if (parts.contains(QLatin1Char('c'))) {
        // ---- (c) thumbnails ----
        std::printf("(c) product list thumbnails\n");
        std::vector<double> naive_ms;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            QImageReader reader(paths.at(i));
            reader.setAllocationLimit(512);
            const QImage scaled
                    = reader.read().scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            naive_ms.push_back(scaled.isNull() ? 0 : clock.nsecsElapsed() / 1e6);
        }
        const double naive_photo = median(naive_ms);
        std::printf(
                "  naive, full decode + smooth scale, one thread: %6.1f ms a photo (median of 5); "
                "%.0f ms for the folder\n",
                naive_photo, naive_photo * count);
        std::fflush(stdout);

        // The floor, measured in every round beside the list (the machine's load wanders): the
        // 1/8 decode on one thread alone, and on every core at once as the list decodes, where
        // the cores share the memory bus and the cache.
        std::vector<double> today_ms, today_cpu, first_ms, first_cpu, floor_one, floor_all;
        int first_icons = count;
        int today_icons = count;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 9; ++i) {
                const double before = thread_cpu_ms();
                bench::libjpeg_decode(paths.at((round * 9 + i) % count), 8);
                floor_one.push_back(thread_cpu_ms() - before);
            }
            floor_all.push_back(all_cores_decode_cpu(paths));
            const ListFigures today = fill_list(paths, {});
            today_icons = std::min(today_icons, today.icons);
            today_ms.push_back(today.ms);
            today_cpu.push_back(today.cpu_ms / count);
            clear_cache();
            const ListFigures first = fill_list(paths, shared.decoder());
            first_ms.push_back(first.ms);
            first_cpu.push_back(first.cpu_ms / count);
            first_icons = std::min(first_icons, first.icons);
            std::printf(
                    "  round %d: today's way %6.0f ms, first open with the shared cache %6.0f ms\n",
                    round + 1, today.ms, first.ms);
            std::fflush(stdout);
        }
        // A list that did not get every icon is no first open.
        const bool first_whole = first_icons == count && today_icons == count;
        const double first_ratio = median(first_ms) / median(today_ms);
        const double per_core = median(first_cpu);
        const double cpu_ratio = first_whole ? per_core / median(today_cpu) : -1;
        const double floor_photo = median(floor_all);
        const double floor_ratio = first_whole ? per_core / floor_photo : -1;
        std::printf("  libjpeg-turbo 1/8 decode, one thread alone:  %8.1f ms CPU a photo (median "
                    "of %zu)\n",
                    median(floor_one), floor_one.size());
        std::printf("  libjpeg-turbo 1/8 decode, on every core:     %8.1f ms CPU a photo (median "
                    "of 3 rounds of the folder)\n",
                    floor_photo);
        std::printf(
                "  first open, today's way (no shared cache):  %8.0f ms  (%.1f ms CPU a photo)\n",
                median(today_ms), median(today_cpu));
        std::printf("  first open, writing the shared cache:       %8.0f ms  (%.1f ms CPU a photo; "
                    "%d icons)\n",
                    median(first_ms), per_core, first_icons);
        // Wall times of single rounds wander by 20 % here; the CPU each photo costs does not.
        std::printf("  first open against today's: %.2fx the time, %.2fx the CPU a photo; target "
                    "no slower (CPU within 5 %%): %s\n",
                    first_ratio, cpu_ratio, verdicts.at_most(FIRST_OPEN, cpu_ratio, 1.05));
        std::printf(
                "  first open per core against libjpeg-turbo's 1/8 decode on every core: %.2fx, "
                "target <= 1.1: %s (against one thread alone: %.2fx)\n",
                floor_ratio, verdicts.at_most(FIRST_OPEN_FLOOR, floor_ratio, 1.1),
                per_core / median(floor_one));
        std::fflush(stdout);

        std::vector<double> second_ms;
        int second_decodes = -1, second_icons = 0;
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        { QStringLiteral("--second-open"), folder, cache_home,
                          QString::number(count) });
            child.waitForFinished(600000);
            const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
            if (words.size() == 4 && words.at(0) == "SECOND_OPEN") {
                second_ms.push_back(words.at(1).toDouble());
                second_decodes = words.at(2).toInt();
                second_icons = words.at(3).toInt();
            }
        }
        // No child that reported, or one that decoded a photo or missed an icon, is no second
        // open with the cache warm.
        const double second = second_ms.empty() ? -1 : median(second_ms);
        const bool second_whole
                = second > 0 && naive_photo > 0 && second_decodes == 0 && second_icons == count;
        const double second_speedup = second_whole ? naive_photo * count / second : -1;
        std::printf("  second open, new process, cache warm:       %8.1f ms  (median of %zu; %d "
                    "icons, %d photos decoded); %.0fx faster than naive, target >= 20x: %s\n\n",
                    second, second_ms.size(), second_icons, second_decodes, second_speedup,
                    verdicts.at_least(SECOND_OPEN, second_speedup, 20));
        std::fflush(stdout);

    } else {
        // The window below wants the shared cache warm.
        (void)fill_list(paths, shared.decoder());
    }

    if (!parts.contains(QLatin1Char('a')) && !parts.contains(QLatin1Char('b')))
        return;

    // The scheduler's own noise: the longest heartbeat gap while nothing at all happens.
    bench::Heartbeat idle;
    idle.start();
    spin(3000);
    const double idle_gap = idle.stop_ms();
    std::printf("idle reference: longest heartbeat gap over 3 s with nothing to do: %.1f ms\n\n",
                idle_gap);
    std::fflush(stdout);

    // ---- the window for (a) and (b) ----
    MainWindow w;
    auto owned = std::make_unique<BenchPrompter>();
    BenchPrompter &prompter = *owned;
    w.set_prompter(std::move(owned));
    w.products().set_shared_thumbnails(std::make_shared<const SharedThumbnails>(shared));
    w.resize(1400, 900);
    w.show();
    prompter.folders.append(folder);
    w.tool_actions().at(0)->trigger();
    if (!w.wait_for_thumbnails(600000) || !w.wait_for_product(60000)) {
        std::printf("the folder did not open in the window\n");
        return;
    }
    ProductLoader &loader = w.products().product_loader();
    spin_until([&] { return !loader.busy(); }, 60000);

    // The reference: a plain decode for the screen on the GUI thread, as a click cost before;
    // measured again just before each click below, since the machine's load wanders.
    const auto plain_decode_ms = [&](const QString &path) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<QPixmap> pixmap = w.image_pixmap(path);
        return pixmap ? clock.nsecsElapsed() / 1e6 : 0.0;
    };
    // A photo at the size still decoded on the spot at a switch, for the stall it costs.
    const QString at_limit = folder + QStringLiteral("-1mp.jpg");
    std::vector<double> limit;
    if (bench::write_noisy_photo(at_limit, 1000, 1000)) {
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::optional<QPixmap> pixmap = w.image_pixmap(at_limit);
            limit.push_back(pixmap ? clock.nsecsElapsed() / 1e6 : 0);
        }
    }

    if (parts.contains(QLatin1Char('a'))) {
        // ---- (a) clicks ----
        std::printf("(a) a click on a product (not decoded ahead)\n");
        std::vector<double> stall, to_placeholder, to_full, click_cpu, plain, full_ratio;
        bool clicks_whole = true;
        for (int row : { 10, 25, 50, 65, 80 }) {
            // The reference decodes the photo five rows on, which must be there too.
            if (row + 5 >= count)
                continue;
            spin_until([&] { return !loader.busy(); }, 60000);
            plain.push_back(plain_decode_ms(paths.at(row + 5)));
            spin(200);
            bench::Heartbeat heartbeat;
            heartbeat.start();
            spin(30);
            QElapsedTimer clock;
            double placeholder_ms = -1, full_ms = -1, click_cpu_ms = -1;
            const QMetaObject::Connection arrived
                    = QObject::connect(&loader, &ProductLoader::finished, &w, [&] {
                          if (w.products().product_pending() || full_ms >= 0)
                              return;
                          w.editor().view()->viewport()->repaint();
                          full_ms = clock.nsecsElapsed() / 1e6;
                      });
            QTimer::singleShot(0, &w, [&] {
                clock.start();
                const double cpu_before = thread_cpu_ms();
                w.products().shirt_list()->setCurrentRow(row);
                w.editor().view()->viewport()->repaint();
                placeholder_ms = clock.nsecsElapsed() / 1e6;
                click_cpu_ms = thread_cpu_ms() - cpu_before;
            });
            // A photo that never arrives leaves this click unmeasured, and so every target of
            // (a): its gap would stop at the timeout and its times are none.
            const bool arrived_in_time = spin_until([&] { return full_ms >= 0; }, 60000);
            spin(30);
            QObject::disconnect(arrived);
            const double gap = heartbeat.stop_ms();
            const bool whole = arrived_in_time && placeholder_ms >= 0 && plain.back() > 0
                    && w.editor().current_image_path() == paths.at(row);
            clicks_whole = clicks_whole && whole;
            if (!whole) {
                std::printf("  row %2d: the photo did not arrive within 60 s (or its reference "
                            "failed): not measured\n",
                            row);
                std::fflush(stdout);
                continue;
            }
            stall.push_back(gap);
            to_placeholder.push_back(placeholder_ms);
            to_full.push_back(full_ms);
            click_cpu.push_back(click_cpu_ms);
            full_ratio.push_back(full_ms / plain.back());
            std::printf("  row %2d: placeholder %6.1f ms (GUI thread busy %4.1f ms of it), full "
                        "pixels %6.1f ms (plain decode just before: %6.1f ms), longest gap %5.1f "
                        "ms\n",
                        row, placeholder_ms, click_cpu_ms, full_ms, plain.back(), stall.back());
            std::fflush(stdout);
        }
        const bool measured = clicks_whole && !stall.empty();
        const double worst_stall = measured ? *std::max_element(stall.begin(), stall.end()) : -1;
        std::printf("  plain decode on the GUI thread (reference): %6.1f ms (median of 5)\n",
                    median(plain));
        std::printf(
                "  (a 1000 x 1000 photo, the largest decoded on the spot at a switch: %.1f ms)\n",
                median(limit));
        std::printf("  longest GUI gap: %.1f ms worst, %.1f ms median, target <= 30 ms: %s\n",
                    worst_stall, median(stall), verdicts.at_most(CLICK_GAP, worst_stall, 30));
        std::printf(
                "  canvas shows the product (placeholder, painted): %.1f ms median, %.1f worst, "
                "target <= 50 ms: %s\n",
                median(to_placeholder),
                measured ? *std::max_element(to_placeholder.begin(), to_placeholder.end()) : -1,
                verdicts.check(CLICK_PLACEHOLDER, measured, median(to_placeholder) <= 50));
        std::printf("    (the click's own work on the GUI thread, switch and paint: %.1f ms CPU "
                    "median; the rest is waiting for a CPU)\n",
                    median(click_cpu));
        std::printf("  full pixels painted: %.1f ms median; %.2fx the plain decode (median of the "
                    "clicks' ratios), target <= 1.2x: %s\n\n",
                    median(to_full), median(full_ratio),
                    verdicts.check(CLICK_FULL, measured, median(full_ratio) <= 1.2));
        std::fflush(stdout);
    }

    if (parts.contains(QLatin1Char('b'))) {
        // ---- (b) paging ----
        std::printf("(b) paging down 20 products with the Down key, 2 steps a second\n");
        const int start = std::min(30, count - 21);
        w.products().shirt_list()->setCurrentRow(start);
        const bool started = w.wait_for_product(60000);
        spin_until([&] { return !loader.busy(); }, 60000);
        spin(500);
        w.products().shirt_list()->setFocus();
        int landed_ready = 0;
        std::vector<double> handler;
        qint64 most_held = 0;
        bench::Heartbeat heartbeat;
        heartbeat.start();
        for (int step = 0; step < 20; ++step) {
            QElapsedTimer clock;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(w.products().shirt_list(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(w.products().shirt_list(), &release);
            handler.push_back(clock.nsecsElapsed() / 1e6);
            const bool ready = !w.products().product_pending()
                    && w.editor().current_image_path() == paths.at(start + step + 1);
            landed_ready += ready ? 1 : 0;
            most_held = std::max(most_held, loader.held_bytes());
            spin(500 - int(std::min<qint64>(clock.elapsed(), 500)));
            most_held = std::max(most_held, loader.held_bytes());
        }
        const double paging_stall = heartbeat.stop_ms();
        std::printf("  landed on full pixels: %d of 20, target 20: %s\n", landed_ready,
                    verdicts.check(PAGING_READY, started, landed_ready == 20));
        std::printf("  key handler %.1f ms median, %.1f ms longest; longest GUI gap %.1f ms; most "
                    "held %.0f MB (budget %.0f MB)\n",
                    median(handler), *std::max_element(handler.begin(), handler.end()),
                    paging_stall, most_held / 1048576.0, loader.budget_bytes() / 1048576.0);
    }
    if (!prompter.messages.isEmpty())
        std::printf("messages shown: %s\n",
                    qPrintable(prompter.messages.join(QStringLiteral(" | "))));
}

// Part (d): paging down the folder of mixed shapes, the GUI thread watched on every switch.
void page_mixed(const QString &folder, TimedApplication &app, bool trace, bench::Verdicts &verdicts)
{
    std::printf("(d) paging down %d photos of mixed shapes (4000 x 5000, 6000 x 4000, 3000 x 3000 "
                "in turn) with the Down key, 2 steps a second\n",
                MIXED_COUNT);
    std::fflush(stdout);
    const QStringList paths = prepared_mixed(folder);
    if (paths.isEmpty())
        return;
    const QString cache_home = folder + QStringLiteral("-cache");
    const SharedThumbnails shared(bench_cache(cache_home));
    // The shared cache warm, as after the folder was opened once.
    (void)fill_list(paths, shared.decoder());

    // The scheduler's own noise at this timer's period: the longest gap with nothing to do.
    SwitchGaps idle(1);
    idle.start();
    idle.begin(0);
    spin(3000);
    idle.stop();
    std::printf("  idle reference: longest gap of the 1 ms timer over 3 s with nothing to do: "
                "%.1f ms (GUI thread CPU %.1f ms of it); the timer's own ticks take %.1f ms of GUI "
                "CPU in 500 ms; load average %s\n",
                idle.of(0).ms, idle.of(0).cpu_ms, idle.cpu_of(0) / 6,
                bench::load_average().constData());
    std::fflush(stdout);

    MainWindow w;
    auto owned = std::make_unique<BenchPrompter>();
    BenchPrompter &prompter = *owned;
    w.set_prompter(std::move(owned));
    w.products().set_shared_thumbnails(std::make_shared<const SharedThumbnails>(shared));
    w.resize(1400, 900);
    w.show();
    prompter.folders.append(folder);
    w.tool_actions().at(0)->trigger();
    const bool opened = w.wait_for_thumbnails(600000) && w.wait_for_product(60000)
            && w.editor().current_image_path() == paths.first();
    ProductLoader &loader = w.products().product_loader();
    spin_until([&] { return !loader.busy(); }, 60000);
    spin(500);
    if (!opened) {
        std::printf("  the folder did not open on its first photo: not measured\n");
        return;
    }
    w.products().shirt_list()->setFocus();

    const int switches = MIXED_COUNT - 1;
    SwitchGaps gaps(switches);
    std::vector<double> handler(size_t(switches), -1);
    std::vector<char> moved(size_t(switches), 0), landed(size_t(switches), 0),
            arrived(size_t(switches), 0);
    gaps.start();
    spin(50);
    app.slow.clear();
    app.recording = true;
    for (int step = 0; step < switches; ++step) {
        gaps.begin(step);
        app.phase = step;
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(w.products().shirt_list(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(w.products().shirt_list(), &release);
        handler[size_t(step)] = clock.nsecsElapsed() / 1e6;
        moved[size_t(step)] = w.editor().current_image_path() == paths.at(step + 1);
        landed[size_t(step)] = moved[size_t(step)] && !w.products().product_pending();
        spin(500 - int(std::min<qint64>(clock.elapsed(), 500)));
        arrived[size_t(step)] = w.editor().current_image_path() == paths.at(step + 1)
                && !w.products().product_pending();
    }
    gaps.stop();
    app.recording = false;
    app.phase = -1;
    const bool last_arrived
            = w.wait_for_product(60000) && w.editor().current_image_path() == paths.last();

    const auto shape_of = [](int index) {
        const QSize shape = MIXED_SHAPES[size_t(index) % std::size(MIXED_SHAPES)];
        return QStringLiteral("%1 x %2").arg(shape.width()).arg(shape.height());
    };
    std::printf(
            "  The GUI thread's CPU time says what it did itself; the rest of a gap it waited for "
            "a core.\n");
    std::printf("  switch  from          to            handler  on full pixels  longest gap (GUI "
                "CPU in it)  GUI CPU in 500 ms\n");
    std::vector<double> longest;
    int over = 0;
    for (int step = 0; step < switches; ++step) {
        const SwitchGaps::Gap &gap = gaps.of(step);
        // A key that did not move the canvas to the next photo switched nothing.
        const char *word = verdicts.check(
                MIXED_GAP, moved[size_t(step)] && bench::is_figure(gap.ms), gap.ms <= 30);
        if (moved[size_t(step)]) {
            longest.push_back(gap.ms);
            over += gap.ms > 30 ? 1 : 0;
        }
        std::printf(
                "  %2d -> %-2d %-13s %-13s %6.1f ms  %-14s  %6.1f ms (%5.1f ms)     %6.1f ms  %s\n",
                step, step + 1, qPrintable(shape_of(step)), qPrintable(shape_of(step + 1)),
                handler[size_t(step)],
                !moved[size_t(step)]            ? "did not switch"
                        : landed[size_t(step)]  ? "at once"
                        : arrived[size_t(step)] ? "within 500 ms"
                                                : "not in 500 ms",
                gap.ms, gap.cpu_ms, gaps.cpu_of(step), word);
        for (const TimedApplication::SlowEvent &event : app.slow) {
            if (event.phase == step)
                std::printf("            %6.1f ms (GUI thread CPU %5.1f ms) %s to %s%s\n", event.ms,
                            event.cpu_ms, event_name(event.type).constData(),
                            event.receiver.constData(),
                            trace ? qPrintable(QStringLiteral(" [monotonic %1.%2 s]")
                                                       .arg(event.start_ns / 1000000000)
                                                       .arg(event.start_ns % 1000000000, 9, 10,
                                                            QLatin1Char('0')))
                                  : "");
        }
    }
    std::printf("  longest gap per switch: median %.1f ms, worst %.1f ms; %d of %zu switches over "
                "30 ms; target <= 30 ms on every switch: %s\n",
                median(longest),
                longest.empty() ? -1.0 : *std::max_element(longest.begin(), longest.end()), over,
                longest.size(), verdicts.check(MIXED_GAP, !longest.empty(), over == 0));
    std::printf("  the last photo shown in full once the paging stops: %s\n",
                verdicts.check(MIXED_LAST, true, last_arrived));
    if (!prompter.messages.isEmpty())
        std::printf("  messages shown: %s\n",
                    qPrintable(prompter.messages.join(QStringLiteral(" | "))));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);

    int count = 100;
    QString folder;
    QString mixed_folder = QStringLiteral("/tmp/tarvolin-bench-mixed-%1").arg(MIXED_COUNT);
    QString parts = QStringLiteral("abcd");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count"))
            count = std::max(30, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--folder"))
            folder = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--parts"))
            parts = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--mixed-folder"))
            mixed_folder = args.at(i + 1);
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("--second-open"))
        return second_open(args.at(2), args.at(3), args.at(4).toInt());

    if (!bench::isolate_settings())
        return 1;
    // Every target of the parts asked for is named first: one a part never reaches is listed as
    // not measured.
    bench::Verdicts verdicts;
    const auto expect = [&](char part, std::initializer_list<const char *> targets) {
        if (parts.contains(QLatin1Char(part))) {
            for (const char *target : targets)
                verdicts.expect(target);
        }
    };
    expect('c', { FIRST_OPEN, FIRST_OPEN_FLOOR, SECOND_OPEN });
    expect('a', { CLICK_GAP, CLICK_PLACEHOLDER, CLICK_FULL });
    expect('b', { PAGING_READY });
    expect('d', { MIXED_GAP, MIXED_LAST });
    if (parts.contains(QLatin1Char('a')) || parts.contains(QLatin1Char('b'))
        || parts.contains(QLatin1Char('c')))
        browse_folder(folder, count, parts, verdicts);
    if (parts.contains(QLatin1Char('d')))
        page_mixed(mixed_folder, app, args.contains(QStringLiteral("--trace")), verdicts);
    return verdicts.finish();
}

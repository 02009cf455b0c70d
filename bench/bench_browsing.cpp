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
//      then scaled).
// The machine is shared with other builds: figures are medians of several runs where that is
// affordable, and vary from run to run. The photo folder is kept under /tmp between runs (delete
// it to make it again). Photos under /tmp are never written to the shared cache by the program;
// the benchmark points the cache at a folder of its own and lifts that rule for its photos.
// Usage: bench_browsing [--count N] [--folder PATH] [--parts abc]. QT_QPA_PLATFORM defaults to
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

namespace {

using bench::median;
using bench::verdict;

using BenchPrompter = bench::FolderPrompter;

double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int count = 100;
    QString folder;
    QString parts = QStringLiteral("abc");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--count"))
            count = std::max(30, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--folder"))
            folder = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--parts"))
            parts = args.at(i + 1);
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("--second-open"))
        return second_open(args.at(2), args.at(3), args.at(4).toInt());

    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/tarvolin-bench-thumbnails-%1").arg(count);
    qint64 bytes = 0;
    const QStringList paths = bench::prepared_photos(folder, count, &bytes);
    if (paths.isEmpty())
        return 1;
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
        int first_icons = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 9; ++i) {
                const double before = thread_cpu_ms();
                bench::libjpeg_decode(paths.at((round * 9 + i) % count), 8);
                floor_one.push_back(thread_cpu_ms() - before);
            }
            floor_all.push_back(all_cores_decode_cpu(paths));
            const ListFigures today = fill_list(paths, {});
            today_ms.push_back(today.ms);
            today_cpu.push_back(today.cpu_ms / count);
            clear_cache();
            const ListFigures first = fill_list(paths, shared.decoder());
            first_ms.push_back(first.ms);
            first_cpu.push_back(first.cpu_ms / count);
            first_icons = first.icons;
            std::printf(
                    "  round %d: today's way %6.0f ms, first open with the shared cache %6.0f ms\n",
                    round + 1, today.ms, first.ms);
            std::fflush(stdout);
        }
        const double first_ratio = median(first_ms) / median(today_ms);
        const double per_core = median(first_cpu);
        const double cpu_ratio = per_core / median(today_cpu);
        const double floor_photo = median(floor_all);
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
                    first_ratio, cpu_ratio, verdict(cpu_ratio <= 1.05));
        std::printf(
                "  first open per core against libjpeg-turbo's 1/8 decode on every core: %.2fx, "
                "target <= 1.1: %s (against one thread alone: %.2fx)\n",
                per_core / floor_photo, verdict(per_core / floor_photo <= 1.1),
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
        const double second = median(second_ms);
        const double second_speedup = naive_photo * count / std::max(0.001, second);
        std::printf("  second open, new process, cache warm:       %8.1f ms  (median of %zu; %d "
                    "icons, %d photos decoded); %.0fx faster than naive, target >= 20x: %s\n\n",
                    second, second_ms.size(), second_icons, second_decodes, second_speedup,
                    verdict(second_speedup >= 20 && second_decodes == 0));
        std::fflush(stdout);

    } else {
        // The window below wants the shared cache warm.
        (void)fill_list(paths, shared.decoder());
    }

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
    w.wait_for_thumbnails(600000);
    w.wait_for_product(60000);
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
        for (int row : { 10, 25, 50, 65, 80 }) {
            if (row >= count)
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
            spin_until([&] { return full_ms >= 0; }, 60000);
            spin(30);
            QObject::disconnect(arrived);
            stall.push_back(heartbeat.stop_ms());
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
        const double worst_stall = *std::max_element(stall.begin(), stall.end());
        std::printf("  plain decode on the GUI thread (reference): %6.1f ms (median of 5)\n",
                    median(plain));
        std::printf(
                "  (a 1000 x 1000 photo, the largest decoded on the spot at a switch: %.1f ms)\n",
                median(limit));
        std::printf("  longest GUI gap: %.1f ms worst, %.1f ms median, target <= 30 ms: %s\n",
                    worst_stall, median(stall), verdict(worst_stall <= 30));
        std::printf(
                "  canvas shows the product (placeholder, painted): %.1f ms median, %.1f worst, "
                "target <= 50 ms: %s\n",
                median(to_placeholder),
                *std::max_element(to_placeholder.begin(), to_placeholder.end()),
                verdict(median(to_placeholder) <= 50));
        std::printf("    (the click's own work on the GUI thread, switch and paint: %.1f ms CPU "
                    "median; the rest is waiting for a CPU)\n",
                    median(click_cpu));
        std::printf("  full pixels painted: %.1f ms median; %.2fx the plain decode (median of the "
                    "clicks' ratios), target <= 1.2x: %s\n\n",
                    median(to_full), median(full_ratio), verdict(median(full_ratio) <= 1.2));
        std::fflush(stdout);
    }

    if (parts.contains(QLatin1Char('b'))) {
        // ---- (b) paging ----
        std::printf("(b) paging down 20 products with the Down key, 2 steps a second\n");
        const int start = std::min(30, count - 21);
        w.products().shirt_list()->setCurrentRow(start);
        w.wait_for_product(60000);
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
                    verdict(landed_ready == 20));
        std::printf("  key handler %.1f ms median, %.1f ms longest; longest GUI gap %.1f ms; most "
                    "held %.0f MB (budget %.0f MB)\n",
                    median(handler), *std::max_element(handler.begin(), handler.end()),
                    paging_stall, most_held / 1048576.0, loader.budget_bytes() / 1048576.0);
    }
    if (!prompter.messages.isEmpty())
        std::printf("messages shown: %s\n",
                    qPrintable(prompter.messages.join(QStringLiteral(" | "))));
    return 0;
}

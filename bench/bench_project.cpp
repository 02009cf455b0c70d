// Saving and opening a project of 2,000 products with three boxes each: the file alone, and opened
// into the window up to its first product on the canvas. The reference beside each figure is the
// cost of reading and writing the same bytes with no parsing. Targets: saving and opening the file
// each under 200 ms, the file opened equal to the one saved, and the window showing the first
// product without waiting for the thumbnails.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_project

#include "bench_photo.h"
#include "bench_settings.h"
#include "verdict.h"

#include "canvas/placement_editor.h"
#include "model/project_file.h"
#include "shell/main_window.h"
#include "shell/project_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Each of the 2,000 products gets its own photo path and three boxes, so the file holds 6,000
// boxes.
constexpr int PRODUCTS = 2000;
// An odd count, so the median is a measured run: with 5 sorted times it is the third.
constexpr int RUNS = 5;
constexpr double TARGET_MS = 200;

// Sorts its own copy and takes the element at size / 2; callers always pass RUNS values, so for 5
// values that is index 2, and for an even count it would be the upper of the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time of the calling thread only, in milliseconds: 1 s and 500,000,000 ns give 1500 ms. Time
// spent waiting or in other threads does not count.
double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Median wall time of RUNS runs; `cpu` gets the median of the thread's CPU time, the figure that
// holds when other processes share the machine.
template<typename F>
double median_ms(F &&run, double *cpu = nullptr)
{
    std::vector<double> times, cpu_times;
    // Each run is timed on both clocks around the same call, so wall and CPU medians describe the
    // same runs, though the medians may come from different runs.
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer timer;
        const double cpu_start = thread_cpu_ms();
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu_times.push_back(thread_cpu_ms() - cpu_start);
    }
    if (cpu)
        *cpu = median(cpu_times);
    return median(times);
}

// Answers every prompt without a dialog: messages are printed, directory and file questions return
// nothing, and dialogs return 0, so an offscreen window never waits on input.
class SilentPrompter : public Prompter
{
public:
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        std::printf("message: %s\n", qPrintable(text));
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override { return {}; }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *) override { return 0; }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string save_target = "save the project file";
    const std::string open_target = "open the project file";
    const std::string same_target = "the file opened equals the project saved";
    const std::string window_target = "the window opens on the first product, thumbnails later";
    bench::Verdicts verdicts;
    // Every target is declared before any work, so a target never reached still appears when
    // finish() reports.
    for (const std::string &target : { save_target, open_target, same_target, window_target })
        verdicts.expect(target);
    if (!bench::isolate_settings())
        return verdicts.finish();
    QTemporaryDir dir;
    const QString photos = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);

    // One photo-like JPEG of the samples' size, linked under 2,000 names (the decode of a bigger
    // first photo is the product list's cost, not the project's).
    const QString first = photos + QStringLiteral("/p0000.jpg");
    bench::write_noisy_photo(first, 1200, 1500);
    Project project;
    project.products_folder = photos;
    // Product 0 is the photo already written; every later name is a hard link to it, falling back
    // to a full copy when linking fails.
    for (int i = 0; i < PRODUCTS; ++i) {
        const QString path = photos + QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (i > 0
            && ::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData())
                    != 0)
            QFile::copy(first, path);
        project.shirt_paths.append(path);
        QList<PlacementData> boxes;
        for (int slot = 1; slot <= 3; ++slot)
            boxes.append(PlacementData { slot,
                                         { 1000.0 * slot + i / 7.0, 1234.5 + i / 3.0 },
                                         { 600.25, 400.125 },
                                         slot * 12.5 - 20,
                                         dir.filePath(QStringLiteral("logos/logo%1.png").arg(slot)),
                                         PrintSettings {} });
        project.placements.insert(path, boxes);
    }
    project.logo_paths = { dir.filePath(QStringLiteral("logos/logo1.png")),
                           dir.filePath(QStringLiteral("logos/logo2.png")),
                           dir.filePath(QStringLiteral("logos/logo3.png")) };
    QDir().mkpath(dir.filePath(QStringLiteral("logos")));
    // The logos are copies of the photo under .png names; the project only needs the files to
    // exist.
    for (const QString &logo : project.logo_paths)
        QFile::copy(first, logo);

    const QString file = dir.filePath(QStringLiteral("big.tarvolin"));
    double save_cpu = 0, load_cpu = 0;
    // Goes false if any of the RUNS saves reports an error, and the save target then fails.
    bool saved = true;
    const double save_ms = median_ms(
            [&] {
                if (const auto error = project_file::save(project, file)) {
                    std::printf("save failed: %s\n", qPrintable(*error));
                    saved = false;
                }
            },
            &save_cpu);
    // Read once after the saves, for the printed size and as the input of the raw-write reference.
    const QByteArray bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Writes the same bytes to another file with no JSON work, the floor that the save time is set
    // against.
    const double raw_write_ms = median_ms([&] {
        QFile f(dir.filePath(QStringLiteral("raw")));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    });
    // Holds the result of the last load only; that one is compared with the project.
    std::optional<Project> opened;
    const double load_ms
            = median_ms([&] { opened = project_file::load(file, nullptr); }, &load_cpu);
    const double raw_read_ms = median_ms([&] {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            (void)f.readAll();
    });
    // False when the load failed as well as when it differs.
    const bool same = opened && *opened == project;
    std::printf("project: %d products, 3 boxes each, %.2f MB\n", PRODUCTS, bytes.size() / 1e6);
    std::printf("save (JSON + safe write)  %7.1f ms wall, %7.1f ms CPU   reference, raw write of"
                " the bytes %6.1f ms   target < %.0f ms: %s\n",
                save_ms, save_cpu, raw_write_ms, TARGET_MS,
                verdicts.check(save_target, saved, save_ms < TARGET_MS));
    std::printf("open (read + check)       %7.1f ms wall, %7.1f ms CPU   reference, raw read of"
                " the bytes  %6.1f ms   target < %.0f ms: %s\n",
                load_ms, load_cpu, raw_read_ms, TARGET_MS,
                verdicts.check(open_target, opened.has_value(), load_ms < TARGET_MS));
    std::printf("(wall times above CPU times mean other processes shared the cores)\n");
    std::printf("opened equals saved: %s (%s)\n", same ? "yes" : "NO",
                verdicts.check(same_target, saved, same));

    // Into the window: from "Open" to the first product's photo on the canvas; the thumbnails
    // keep arriving afterwards.
    std::vector<double> window_times, window_cpu, change_times;
    int pending_after_open = 0;
    int opened_first = 0;
    // A new window each run, so no state from an earlier open is reused.
    for (int i = 0; i < RUNS; ++i) {
        MainWindow window;
        window.set_prompter(std::make_unique<SilentPrompter>());
        window.show();
        QElapsedTimer timer;
        const double cpu_start = thread_cpu_ms();
        timer.start();
        // Only this call is timed; the check below requires it to leave the first product's photo
        // in the editor.
        const bool ok = window.project_session()->open_project(file);
        window_times.push_back(double(timer.nsecsElapsed()) / 1e6);
        window_cpu.push_back(thread_cpu_ms() - cpu_start);
        if (!ok || window.editor().current_image_path() != project.shirt_paths.first())
            std::printf("the project did not open on its first product\n");
        else
            ++opened_first;
        // Counts the runs where thumbnails were still loading when open returned, which shows the
        // open did not wait for them.
        pending_after_open += window.thumbnails_pending() ? 1 : 0;
        // The unsaved-changes check that follows every edit.
        timer.restart();
        window.project_session()->refresh_modified();
        change_times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double window_ms = median(window_times);
    std::printf("open into the window, first product (1200 x 1500) on the canvas %7.1f ms wall,"
                " %7.1f ms CPU of the GUI thread (includes its decode); thumbnails still coming in"
                " %d of %d runs: %s\n",
                window_ms, median(window_cpu), pending_after_open, RUNS,
                verdicts.check(window_target, opened_first == RUNS, pending_after_open == RUNS));
    std::printf("unsaved-changes check after an edit %7.1f ms\n", median(change_times));
    return verdicts.finish();
}

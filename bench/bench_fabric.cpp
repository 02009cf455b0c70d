// What the Fabric finish costs: the export benchmark's product (a 4000 x 5000 photo-like JPEG,
// two 1200 x 800 PNG logos, one turned 17 degrees, quality 95) with both logos on Fabric against
// the same product on Flat, measured in the same run, runs interleaved; and a drag of a Fabric
// box with the live preview on, while a 5 ms timer checks how long the GUI thread is held.
// Targets: Fabric within 1.25x the time of Flat; during the drag the GUI thread is never held
// over 30 ms, the box moves and the printed preview arrives while the mouse rests.
// QT_QPA_PLATFORM defaults to offscreen; `--profile` renders the Fabric product only, for perf,
// and `--profile-flat` the Flat one (`--runs N` renders N). The settings the window reads and
// writes are in a temporary folder, never the user's.

#include "canvas/canvas_view.h"
#include "canvas/fabric_preview.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "export/mockup_render.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_events.h"
#include "bench_folder.h"
#include "bench_settings.h"
#include "verdict.h"

namespace {

using bench::write_logo;

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;
constexpr int RUNS = 5;

QList<PlacementData> two_logos(const QString &folder, const PrintSettings &print)
{
    return { PlacementData { 1, QPointF(1400, 1600), QSizeF(1500, 1000), 0.0,
                             QDir(folder).filePath(QStringLiteral("logo1.png")), print },
             PlacementData { 2, QPointF(2600, 3400), QSizeF(1000, 700), 17.0,
                             QDir(folder).filePath(QStringLiteral("logo2.png")), print } };
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    const std::string export_target = "export: Fabric against Flat";
    const std::string gap_target = "drag: the GUI thread's longest gap";
    const std::string drag_target = "drag: the box moves, the printed preview arrives at rest";
    bench::Verdicts verdicts;
    verdicts.expect(export_target);
    verdicts.expect(drag_target);
    verdicts.expect(gap_target);
    if (!bench::isolate_settings())
        return verdicts.finish();
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString product = QDir(folder).filePath(QStringLiteral("product.jpg"));
    if (!dir.isValid() || !bench::write_noisy_photo(product, WIDTH, HEIGHT)
        || !write_logo(QDir(folder).filePath(QStringLiteral("logo1.png")), QColor(200, 30, 40, 220))
        || !write_logo(QDir(folder).filePath(QStringLiteral("logo2.png")), QColor(20, 90, 200))) {
        std::fprintf(stderr, "could not write the test images\n");
        return verdicts.finish();
    }

    // ---- The export: Flat against Fabric, each with the logos of its run prepared ----
    const auto job_with = [&](const PrintSettings &print) {
        mockup::Job job;
        job.shirt_path = product;
        job.placements = two_logos(folder, print);
        job.output_dir = folder;
        job.quality = 95;
        job.logos = std::make_shared<mockup::LogoCache>();
        return job;
    };
    const mockup::Job flat = job_with(PrintSettings {});
    const mockup::Job fabric = job_with(PrintSettings { Finish::Fabric, 60, 100 });
    bench::render_ms(flat); // the logos of each run prepared once, as in a batch
    bench::render_ms(fabric);
    const bool profile_flat = app.arguments().contains(QStringLiteral("--profile-flat"));
    if (profile_flat || app.arguments().contains(QStringLiteral("--profile"))) {
        // Fabric renders only (or Flat ones, to compare), for perf; `--runs N` renders N.
        const qsizetype runs_at = app.arguments().indexOf(QStringLiteral("--runs"));
        const int runs = runs_at > 0 && runs_at + 1 < app.arguments().size()
                ? app.arguments().at(runs_at + 1).toInt()
                : 4 * RUNS;
        for (int i = 0; i < runs; ++i)
            bench::render_ms(profile_flat ? flat : fabric);
        return 0;
    }
    std::vector<double> flat_ms, fabric_ms, ratios;
    double flat_cpu = 0.0, fabric_cpu = 0.0;
    bool all_rendered = true;
    const QByteArray load_before = bench::load_average();
    for (int i = 0; i < RUNS; ++i) {
        flat_ms.push_back(bench::render_ms(flat, &flat_cpu));
        fabric_ms.push_back(bench::render_ms(fabric, &fabric_cpu));
        all_rendered = all_rendered && flat_ms.back() > 0 && fabric_ms.back() > 0;
        ratios.push_back(fabric_ms.back() / flat_ms.back());
    }
    // A render that failed leaves no ratio.
    const double ratio = all_rendered ? bench::median(fabric_ms) / bench::median(flat_ms) : -1;
    std::printf("Export, %d x %d JPEG, two logos, Q95, %d interleaved runs:\n"
                "  Flat   median %.1f ms\n  Fabric median %.1f ms (60 %%)\n"
                "  ratio of medians %.3f, median of run ratios %.3f (target <= 1.25: %s)\n"
                "  CPU time, all threads, mean of the runs: Flat %.1f ms, Fabric %.1f ms (ratio "
                "%.3f)\n  load average before %s, after %s\n\n",
                WIDTH, HEIGHT, RUNS, bench::median(flat_ms), bench::median(fabric_ms), ratio,
                bench::median(ratios), verdicts.at_most(export_target, ratio, 1.25),
                flat_cpu / RUNS, fabric_cpu / RUNS, fabric_cpu / flat_cpu, load_before.constData(),
                bench::load_average().constData());

    // ---- A drag with the preview on ----
    // No welcome dialog: its modal loop would hold the run. The settings are the run's own.
    QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
            .setValue(QStringLiteral("welcome_skip"), true);
    MainWindow window;
    window.resize(1200, 900);
    window.show();
    bench::wait_ms(300);
    QElapsedTimer load_clock;
    load_clock.start();
    if (!window.load_shirt_image(product)) {
        std::fprintf(stderr, "could not show the product\n");
        return verdicts.finish();
    }
    const double load_ms = double(load_clock.nsecsElapsed()) / 1e6;
    bench::wait_ms(200);
    const PlacementData box = two_logos(folder, PrintSettings { Finish::Fabric, 60, 100 }).first();
    window.add_placement_item(box.center, box.size, box.logo_path, box.rotation, box.slot_id, false,
                              box.print);
    window.toggle_preview(true);
    QElapsedTimer first_clock;
    first_clock.start();
    bool settled = window.editor().fabric_preview()->wait_until_idle(60000);
    const double first_ms = double(first_clock.nsecsElapsed()) / 1e6;

    QElapsedTimer since_tick;
    qint64 longest_gap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    std::vector<double> move_ms;
    int printed_during_pause = 0;
    QWidget *viewport = window.editor().view()->viewport();
    QPoint at = window.editor().view()->mapFromScene(box.center);
    since_tick.start();
    heartbeat.start();
    bench::send_mouse(viewport, QEvent::MouseButtonPress, at);
    for (int step = 0; step < 60; ++step) {
        at += QPoint(3, 2);
        QElapsedTimer clock;
        clock.start();
        bench::send_mouse(viewport, QEvent::MouseMove, at);
        move_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        bench::wait_ms(16);
        if (step == 30) {
            // The mouse rests: the printed preview is rendered and arrives mid-drag.
            settled = window.editor().fabric_preview()->wait_until_idle(60000) && settled;
            printed_during_pause = window.editor().fabric_preview()->shown();
        }
    }
    bench::send_mouse(viewport, QEvent::MouseButtonRelease, at);
    settled = window.editor().fabric_preview()->wait_until_idle(60000) && settled;
    heartbeat.stop();
    const bool moved = window.scene_placements().first().center != box.center;
    // A drag that did not move the box, or a preview that never settled, is no drag measured.
    const bool dragged = moved && settled;
    std::printf("Drag of a Fabric box, preview on (product shown in %.0f ms, first printed preview "
                "%.0f ms later; view scale %.3f):\n"
                "  60 moves, median %.2f ms, longest %.2f ms each; printed preview shown while the "
                "mouse rested: %s; the box moved: %s (%s)\n"
                "  longest GUI-thread gap %lld ms (target <= 30 ms: %s)\n",
                load_ms, first_ms, window.editor().view()->transform().m11(),
                bench::median(move_ms), *std::max_element(move_ms.begin(), move_ms.end()),
                printed_during_pause == 1 ? "yes" : "no", moved ? "yes" : "no",
                verdicts.check(drag_target, settled, moved && printed_during_pause == 1),
                static_cast<long long>(longest_gap),
                verdicts.check(gap_target, dragged, longest_gap <= 30));
    return verdicts.finish();
}

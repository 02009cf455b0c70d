// What a corner-pinned print costs: a 4000 x 5000 (20-megapixel) photo-like JPEG with a 1200 x 800
// logo laid onto four corners whose bounding box is 8 megapixels, against the same logo on a
// plain rotated box of the same size, measured in the same run, runs interleaved, nothing kept
// between renders (each decodes and prepares its logo); and a drag of a pinned box's corner with
// the live preview on, while a 5 ms timer checks how long the GUI thread is held.
// Targets: the pinned print costs at most 1.0 s of wall time more than the rotated box; during
// the drag the GUI thread is never held over 30 ms and the corner follows the mouse.
// QT_QPA_PLATFORM defaults to offscreen; `--profile` renders the pinned product only, for perf
// (`--runs N` renders N). The settings the window reads and writes are in a temporary folder.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "commands/box_commands.h"
#include "export/mockup_render.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_events.h"
#include "bench_folder.h"
#include "bench_settings.h"
#include "verdict.h"

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;
constexpr int RUNS = 3;

// The rotated box and the same box pinned onto a bag's front seen at an angle; the corners'
// bounding box is 3200 x 2500 pixels.
PlacementData rotated_box(const QString &logo)
{
    return PlacementData {
        1, QPointF(2000, 2450), QSizeF(3000, 2000), 7.0, logo, PrintSettings {}
    };
}

PlacementData pinned_box(const QString &logo)
{
    PlacementData box = rotated_box(logo);
    box.corners = Quad { { { 400, 1200 }, { 3600, 1450 }, { 3450, 3700 }, { 550, 3500 } } };
    return box;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string export_target = "export: pinned print, extra wall time over a rotated box";
    const std::string gap_target = "corner drag: the GUI thread's longest gap";
    const std::string drag_target = "corner drag: the corner follows the mouse";
    bench::Verdicts verdicts;
    verdicts.expect(export_target);
    verdicts.expect(drag_target);
    verdicts.expect(gap_target);
    if (!bench::isolate_settings())
        return verdicts.finish();
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString product = QDir(folder).filePath(QStringLiteral("product.jpg"));
    const QString logo = QDir(folder).filePath(QStringLiteral("logo.png"));
    if (!dir.isValid() || !bench::write_noisy_photo(product, WIDTH, HEIGHT)
        || !bench::write_logo(logo, QColor(200, 30, 40, 220))) {
        std::fprintf(stderr, "could not write the test images\n");
        return verdicts.finish();
    }

    // ---- The export ----
    const auto job_with = [&](const PlacementData &box) {
        mockup::Job job;
        job.shirt_path = product;
        job.placements = { box };
        job.output_dir = folder;
        job.quality = 95;
        return job;
    };
    const mockup::Job rotated = job_with(rotated_box(logo));
    const mockup::Job pinned = job_with(pinned_box(logo));
    if (app.arguments().contains(QStringLiteral("--profile"))) {
        const qsizetype runs_at = app.arguments().indexOf(QStringLiteral("--runs"));
        const int runs = runs_at > 0 && runs_at + 1 < app.arguments().size()
                ? app.arguments().at(runs_at + 1).toInt()
                : 4 * RUNS;
        for (int i = 0; i < runs; ++i)
            bench::render_ms(pinned);
        return 0;
    }
    bench::render_ms(rotated); // the file cache warm for both
    std::vector<double> rotated_ms, pinned_ms;
    bool all_rendered = true;
    const QByteArray load_before = bench::load_average();
    for (int i = 0; i < RUNS; ++i) {
        rotated_ms.push_back(bench::render_ms(rotated));
        pinned_ms.push_back(bench::render_ms(pinned));
        all_rendered = all_rendered && rotated_ms.back() > 0 && pinned_ms.back() > 0;
    }
    const double extra = all_rendered ? bench::median(pinned_ms) - bench::median(rotated_ms) : -1;
    std::printf("Export, %d x %d JPEG, one 1200 x 800 logo, Q95, %d interleaved runs, %d threads:\n"
                "  rotated box (3000 x 2000, 7 degrees) median %.1f ms\n"
                "  pinned onto four corners (bounding box 3200 x 2500) median %.1f ms\n"
                "  extra %.1f ms (target <= 1000 ms: %s)\n  load average before %s, after %s\n\n",
                WIDTH, HEIGHT, RUNS, QThread::idealThreadCount(), bench::median(rotated_ms),
                bench::median(pinned_ms), extra, verdicts.at_most(export_target, extra, 1000.0),
                load_before.constData(), bench::load_average().constData());

    // ---- A corner drag with the preview on ----
    QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
            .setValue(QStringLiteral("welcome_skip"), true);
    MainWindow window;
    window.resize(1200, 900);
    window.show();
    bench::wait_ms(300);
    if (!window.load_shirt_image(product)) {
        std::fprintf(stderr, "could not show the product\n");
        return verdicts.finish();
    }
    bench::wait_ms(200);
    window.toggle_preview(true);
    window.editor().add_box(pinned_box(logo), true);
    bench::wait_ms(300); // the logo's preview decoded
    ResizableRectItem *box = window.editor().scene_boxes().first();
    QWidget *viewport = window.editor().view()->viewport();
    const QPointF grabbed
            = box->mapToScene(box->handles.value(ResizableRectItem::HANDLE_BOTTOM_RIGHT).center());
    QPoint at = window.editor().view()->mapFromScene(grabbed);

    bench::Heartbeat heartbeat;
    std::vector<double> move_ms;
    heartbeat.start();
    bench::send_mouse(viewport, QEvent::MouseButtonPress, at);
    for (int step = 0; step < 60; ++step) {
        at += step < 30 ? QPoint(3, 2) : QPoint(-2, 3);
        QElapsedTimer clock;
        clock.start();
        bench::send_mouse(viewport, QEvent::MouseMove, at);
        move_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        bench::wait_ms(16);
    }
    bench::send_mouse(viewport, QEvent::MouseButtonRelease, at);
    bench::wait_ms(50);
    const double longest_gap = heartbeat.stop_ms();
    const std::optional<Quad> corners = window.editor().scene_placements().first().corners;
    const QPointF landed = corners ? (*corners)[2] : QPointF();
    const QPointF wanted = window.editor().view()->mapToScene(at);
    // Within a screen pixel of the pointer, at the view's scale.
    const double pixel = 1.0 / window.editor().view()->transform().m11();
    const bool followed = corners && std::abs(landed.x() - wanted.x()) <= pixel
            && std::abs(landed.y() - wanted.y()) <= pixel;
    std::printf("Drag of a pinned box's corner, preview on (view scale %.3f):\n"
                "  60 moves, median %.2f ms, longest %.2f ms each; the corner followed: %s (%s)\n"
                "  longest GUI-thread gap %.1f ms (target <= 30 ms: %s)\n",
                window.editor().view()->transform().m11(), bench::median(move_ms),
                *std::max_element(move_ms.begin(), move_ms.end()), followed ? "yes" : "no",
                verdicts.check(drag_target, bool(corners), followed), longest_gap,
                verdicts.check(gap_target, followed, longest_gap <= 30.0));
    return verdicts.finish();
}

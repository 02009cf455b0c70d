// A huge logo on the canvas: a 12000 x 12000 PNG (about 0.6 MB on disk) assigned to a box on a
// 4000 x 5000 photo fitted in the window (about 1/7). Printed beside a reference measured in the
// same run, the same steps with a 1200 x 800 PNG logo:
//   - how long "Assign Active Logo" blocks the GUI thread (the call itself, then the longest gap
//     between 1 ms timer ticks until the preview is shown), target at most 100 ms;
//   - the frames per second of dragging a corner of the box and of moving it, each step a pointer
//     move on the viewport and a full repaint, target 30 or more;
//   - the window's peak resident memory, target under 400 MB.
// The 12000 x 12000 PNG is past the logo cap: the target there is that it is refused (no preview)
// within the same 100 ms, and the other targets are measured on the largest logo the cap allows.
// Each logo is measured in a child process of its own (this program started again), whose peak
// resident size the kernel reports when it ends.
//
// Run with QT_QPA_PLATFORM=offscreen where there is no display.

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "canvas/resizable_rect_item.h"
#include "common/prompter.h"
#include "imaging/image.h"
#include "library/logo_previews.h"
#include "library/logo_shelf.h"
#include "shell/main_window.h"

#include "bench_photo.h"
#include "bench_settings.h"
#include "verdict.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Writes a side x side RGBA PNG row by row (never the whole picture in memory): a red disc with a
// white ring on a transparent ground, compressed as a logo's flat colours are.
bool write_logo_png(const QString &path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto chunk = [&file](const char *type, const QByteArray &data) {
        const quint32 length = qToBigEndian<quint32>(quint32(data.size()));
        file.write(reinterpret_cast<const char *>(&length), 4);
        QByteArray body = QByteArray(type, 4) + data;
        file.write(body);
        const quint32 crc = qToBigEndian<quint32>(quint32(
                crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
        file.write(reinterpret_cast<const char *>(&crc), 4);
    };
    file.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(side), header.data());
    qToBigEndian<quint32>(quint32(side), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    chunk("IHDR", header);

    z_stream z {};
    deflateInit(&z, 6);
    std::vector<unsigned char> row(size_t(side) * 4 + 1);
    std::vector<unsigned char> out(1 << 20);
    const double c = side / 2.0, outer = side * 0.45, ring = side * 0.40, inner = side * 0.37;
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        if (!last) {
            row[0] = 0;
            const double dy = y + 0.5 - c;
            for (int x = 0; x < side; ++x) {
                const double d = std::hypot(x + 0.5 - c, dy);
                unsigned char *p = row.data() + 1 + size_t(x) * 4;
                if (d > outer) {
                    p[0] = p[1] = p[2] = p[3] = 0;
                } else if (d > ring || d < inner) {
                    p[0] = 200, p[1] = 20, p[2] = 30, p[3] = 255;
                } else {
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
            z.next_in = row.data();
            z.avail_in = uInt(row.size());
        }
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const size_t made = out.size() - z.avail_out;
            if (made > 0)
                chunk("IDAT",
                      QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(made)));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IEND", {});
    return file.error() == QFile::NoError;
}

class SilentPrompter : public Prompter
{
public:
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        std::printf("  message: %s\n", qPrintable(text));
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override { return {}; }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *) override { return 0; }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void send_move(QWidget *viewport, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      Qt::NoButton, buttons, {});
    QCoreApplication::sendEvent(viewport, &event);
}

void send_button(QWidget *viewport, QEvent::Type type, const QPoint &pos)
{
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
    QCoreApplication::sendEvent(viewport, &event);
}

// Frame times of a drag from `from` by `steps` moves of `step` pixels: each move is followed by a
// synchronous repaint of the viewport, as the screen would show it.
std::vector<double> drag_frames(QWidget *viewport, QPoint from, QPoint step, int steps)
{
    std::vector<double> frames;
    send_button(viewport, QEvent::MouseButtonPress, from);
    QPoint at = from;
    for (int i = 0; i < steps; ++i) {
        // Back and forth, so the box stays in view.
        at += (i / 10) % 2 == 0 ? step : -step;
        QElapsedTimer clock;
        clock.start();
        send_move(viewport, at, Qt::LeftButton);
        viewport->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    send_button(viewport, QEvent::MouseButtonRelease, at);
    return frames;
}

int run_child(const QString &photo, const QString &logo)
{
    MainWindow window;
    window.set_prompter(std::make_unique<SilentPrompter>());
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    if (!window.load_shirt_image(photo)) {
        std::printf("  the photo did not load\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const double scale = view_scale_of(window.editor().scene());

    // A box of a third of the photo's width, selected; Live Preview on; the logo active.
    window.add_placement_item(QPointF(2000, 2500), QSizeF(1400, 1400), QString(), 0, 1, true);
    window.toggle_preview(true);
    auto *item = new QListWidgetItem(QFileInfo(logo).fileName());
    item->setData(Qt::UserRole, logo);
    window.logos().logo_list()->addItem(item);
    window.logos().logo_list()->setCurrentRow(0);
    window.editor().view()->viewport()->repaint();

    // The first dialog a process shows pays for loading fonts and the style, whatever the logo:
    // the feedback dialog is shown once before the measured assignment, and timed apart.
    QElapsedTimer clock;
    clock.start();
    window.show_assignment_feedback();
    const double first_dialog_ms = double(clock.nsecsElapsed()) / 1e6;
    for (QElapsedTimer settle; !settle.isValid() || settle.elapsed() < 600;) {
        if (!settle.isValid())
            settle.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // The GUI thread's longest wait: the call, then the gaps between ticks of a 1 ms timer
    // until the preview is on the box (or the worker has given up on the file).
    ResizableRectItem *box = window.editor().scene_boxes().first();
    clock.restart();
    window.assign_active_logo();
    const double call_ms = double(clock.nsecsElapsed()) / 1e6;
    double longest_gap = 0;
    QElapsedTimer since_tick;
    since_tick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest_gap = std::max(longest_gap, double(since_tick.nsecsElapsed()) / 1e6);
        since_tick.restart();
    });
    ticker.start();
    while (box->logo_item->pixmap().isNull() && window.logos().logo_previews().busy()
           && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const double shown_ms = double(clock.nsecsElapsed()) / 1e6;
    const bool refused = box->logo_item->pixmap().isNull();
    if (refused)
        std::printf("  no preview: %s\n", qPrintable(window.statusBar()->currentMessage()));
    // Let the feedback dialog close.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QWidget *viewport = window.editor().view()->viewport();
    const QRectF r = box->rect();
    const QPoint corner = window.editor().view()->mapFromScene(
            box->mapToScene(box->handles.value(ResizableRectItem::HANDLE_BOTTOM_RIGHT).center()));
    const std::vector<double> resize = drag_frames(viewport, corner, QPoint(3, 2), 60);
    const QPoint body = window.editor().view()->mapFromScene(
            box->mapToScene(r.center() + QPointF(0, r.height() / 4)));
    const std::vector<double> move = drag_frames(viewport, body, QPoint(3, 2), 60);

    const double blocked = std::max(call_ms, longest_gap);
    std::printf("  (the process's first dialog, shown before: %.0f ms)\n", first_dialog_ms);
    std::printf("  view scale 1/%.1f; preview %d x %d\n", 1.0 / scale,
                window.logos().logo_pixmap_cache().value(logo).width(),
                window.logos().logo_pixmap_cache().value(logo).height());
    std::printf("  assign: call %.1f ms, longest GUI gap after it %.1f ms, preview shown after "
                "%.0f ms -> blocked %.1f ms\n",
                call_ms, longest_gap, shown_ms, blocked);
    std::printf("  resize drag: median frame %.1f ms (%.0f fps), worst %.1f ms\n", median(resize),
                1000.0 / median(resize), *std::max_element(resize.begin(), resize.end()));
    std::printf("  move drag:   median frame %.1f ms (%.0f fps), worst %.1f ms\n", median(move),
                1000.0 / median(move), *std::max_element(move.begin(), move.end()));
    std::printf("RESULT %.3f %.3f %.3f %d\n", blocked, 1000.0 / median(resize),
                1000.0 / median(move), refused ? 0 : 1);
    std::fflush(stdout);
    return 0;
}

// A child's figures; -1 where it gave none.
struct Child
{
    bool ok = false; // ran to its end and reported its figures
    bool shown = false; // the logo's preview reached the box
    double peak_mb = -1;
    double blocked_ms = -1, resize_fps = -1, move_fps = -1;
};

Child measure(const QString &photo, const QString &logo)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
        QByteArray a = photo.toLocal8Bit(), b = logo.toLocal8Bit();
        char child[] = "--child";
        char *argv[] = { self.data(), child, a.data(), b.data(), nullptr };
        execv(argv[0], argv);
        _exit(127);
    }
    close(pipe_fds[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    close(pipe_fds[0]);
    int status = 0;
    rusage usage {};
    const pid_t waited = pid > 0 ? wait4(pid, &status, 0, &usage) : -1;
    Child result;
    bool reported = false;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("RESULT ")) {
            const QList<QByteArray> f = line.split(' ');
            bool read[4] = {};
            result.blocked_ms = f.value(1).toDouble(&read[0]);
            result.resize_fps = f.value(2).toDouble(&read[1]);
            result.move_fps = f.value(3).toDouble(&read[2]);
            result.shown = f.value(4).toInt(&read[3]) == 1;
            reported = f.size() == 5 && read[0] && read[1] && read[2] && read[3];
        } else if (!line.isEmpty()) {
            std::printf("%s\n", line.constData());
        }
    }
    const bool ended = pid > 0 && waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.ok = ended && reported;
    if (!result.ok) {
        std::printf("  the run failed or reported nothing: no figures\n\n");
        return Child {};
    }
    result.peak_mb = usage.ru_maxrss / 1024.0;
    std::printf("  peak resident memory of the window %.0f MB\n\n", result.peak_mb);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        if (!bench::isolate_settings())
            return 1;
        imaging::initialise();
        return run_child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const std::string refused_target = "12000 x 12000 logo refused, GUI thread blocked <= 100 ms";
    const std::string blocked_target = "largest logo: GUI thread blocked <= 100 ms";
    const std::string drag_target = "largest logo: resize and move drags >= 30 fps";
    const std::string peak_target = "largest logo: peak memory < 400 MB";
    const std::string reference_target = "reference logo shown";
    bench::Verdicts verdicts;
    for (const std::string &target :
         { reference_target, refused_target, blocked_target, drag_target, peak_target })
        verdicts.expect(target);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("product.jpg"));
    const QString huge = dir.filePath(QStringLiteral("huge-logo.png"));
    const QString largest = dir.filePath(QStringLiteral("largest-logo.png"));
    const QString small = dir.filePath(QStringLiteral("logo.png"));
    // The largest square logo the image layer opens (imaging::LOGO_MAX_PIXELS).
    const int largest_side = int(std::sqrt(double(imaging::LOGO_MAX_PIXELS)));
    if (!dir.isValid() || !bench::write_noisy_photo(photo, 4000, 5000)
        || !write_logo_png(huge, 12000) || !write_logo_png(largest, largest_side)
        || !write_logo_png(small, 1200)) {
        std::fprintf(stderr, "could not write the inputs\n");
        return verdicts.finish();
    }
    std::printf("Photo 4000 x 5000 JPEG; logos 12000 x 12000 PNG (%.0f KB), %d x %d PNG (%.0f KB, "
                "the largest a logo may be) and, the reference, 1200 x 1200 PNG\n\n",
                QFileInfo(huge).size() / 1024.0, largest_side, largest_side,
                QFileInfo(largest).size() / 1024.0);
    std::printf("Reference, 1200 x 1200 logo\n");
    const Child reference = measure(photo, small);
    std::printf("12000 x 12000 logo (past the logo cap: refused from its header)\n");
    const Child refused = measure(photo, huge);
    std::printf("%d x %d logo\n", largest_side, largest_side);
    const Child big = measure(photo, largest);
    // The figures of a logo whose preview never came describe no drawing of it.
    const bool big_shown = big.ok && big.shown;
    std::printf("Targets (largest logo; reference in brackets)\n");
    std::printf("  reference: %s\n",
                verdicts.check(reference_target, reference.ok, reference.shown));
    std::printf("  12000 x 12000: %s, GUI thread blocked %.1f ms, peak %.0f MB -> %s\n",
                refused.shown ? "SHOWN" : "refused", refused.blocked_ms, refused.peak_mb,
                verdicts.check(refused_target, refused.ok,
                               !refused.shown && refused.blocked_ms <= 100));
    std::printf("  largest logo %s\n", big.ok ? (big.shown ? "shown" : "NOT shown") : "not run");
    std::printf("  GUI thread blocked %.1f ms [%.1f]  target <= 100 ms -> %s\n", big.blocked_ms,
                reference.blocked_ms,
                verdicts.check(blocked_target, big_shown, big.blocked_ms <= 100));
    std::printf("  resize drag %.0f fps [%.0f], move drag %.0f fps [%.0f]  target >= 30 -> %s\n",
                big.resize_fps, reference.resize_fps, big.move_fps, reference.move_fps,
                verdicts.check(drag_target,
                               big_shown && bench::is_figure(big.resize_fps)
                                       && bench::is_figure(big.move_fps),
                               std::min(big.resize_fps, big.move_fps) >= 30));
    std::printf("  peak memory %.0f MB [%.0f]  target < 400 MB -> %s\n", big.peak_mb,
                reference.peak_mb,
                verdicts.check(peak_target, big_shown && bench::is_figure(big.peak_mb),
                               big.peak_mb < 400));
    return verdicts.finish();
}

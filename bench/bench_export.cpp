// What one mockup costs: a 4000 x 5000 photo-like JPEG with two 1200 x 800 PNG logos (one turned
// 17 degrees) rendered at scale 1.0 and 0.5, against the floor measured in the same run (the
// photo decoded to a full frame and encoded again at quality 95 with libjpeg-turbo); the peak
// memory of one render, measured in a child process each; and a batch of 20 such products through
// the "Output" command while a timer checks that the GUI thread is never blocked for long.
// Run with QT_QPA_PLATFORM=offscreen where there is no display.

#include "export/mockup_render.h"
#include "imaging/image.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_photo.h"

#include <jpeglib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;
constexpr int RUNS = 5;
constexpr int BATCH = 20;

bool write_photo(const QString &path)
{
    return bench::write_noisy_photo(path, WIDTH, HEIGHT);
}

// A logo with a transparent background, soft edges and some text.
bool write_logo(const QString &path, const QColor &colour)
{
    QImage logo(1200, 800, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::white, 24));
    painter.drawEllipse(QRect(60, 60, 1080, 680));
    painter.setFont(QFont(QStringLiteral("Sans"), 120, QFont::Bold));
    painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("Tarvolin"));
    painter.end();
    return logo.save(path, "PNG");
}

// The floor: libjpeg-turbo decoding the photo to a full RGB frame and encoding it again at
// quality 95 into memory, with the library's defaults otherwise.
bool libjpeg_round_trip(const QString &path)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct in {};
    jpeg_error_mgr in_err {};
    in.err = jpeg_std_error(&in_err);
    jpeg_create_decompress(&in);
    jpeg_stdio_src(&in, file);
    jpeg_read_header(&in, TRUE);
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const size_t stride = size_t(in.output_width) * 3;
    std::vector<JSAMPLE> pixels(stride * in.output_height);
    while (in.output_scanline < in.output_height) {
        JSAMPROW row = pixels.data() + in.output_scanline * stride;
        jpeg_read_scanlines(&in, &row, 1);
    }
    const JDIMENSION width = in.output_width;
    const JDIMENSION height = in.output_height;
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    std::fclose(file);

    jpeg_compress_struct out {};
    jpeg_error_mgr out_err {};
    out.err = jpeg_std_error(&out_err);
    jpeg_create_compress(&out);
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&out, &buffer, &length);
    out.image_width = width;
    out.image_height = height;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 95, TRUE);
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < height) {
        JSAMPROW row = pixels.data() + out.next_scanline * stride;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    std::free(buffer);
    return length > 0;
}

double cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3
            + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

// Median wall time of RUNS runs, and the median processor time (all threads) of the same runs:
// on a loaded machine the second says more about the work itself.
struct Timing
{
    double wall = -1;
    double cpu = -1;
};

Timing median_ms(const std::function<bool()> &work)
{
    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer clock;
        const double cpu_before = cpu_ms();
        clock.start();
        if (!work()) {
            std::printf("  (a run failed)\n");
            return {};
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(cpu_ms() - cpu_before);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return { times[times.size() / 2], cpu[cpu.size() / 2] };
}

QList<PlacementData> two_logos(const QString &folder)
{
    return { PlacementData { 1, QPointF(1400, 1600), QSizeF(1500, 1000), 0.0,
                             QDir(folder).filePath(QStringLiteral("logo1.png")) },
             PlacementData { 2, QPointF(2600, 3400), QSizeF(1000, 700), 17.0,
                             QDir(folder).filePath(QStringLiteral("logo2.png")) } };
}

mockup::Job job_for(const QString &folder, double scale)
{
    mockup::Job job;
    job.shirt_path = QDir(folder).filePath(QStringLiteral("product.jpg"));
    job.placements = two_logos(folder);
    job.output_dir = QDir(folder).filePath(QStringLiteral("out"));
    job.scale = scale;
    job.quality = 95;
    return job;
}

long peak_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Child: one measurement in a fresh process, so its peak is this work's alone.
int child_main(const QString &what, const QString &folder)
{
    imaging::initialise();
    const long before = peak_kib();
    bool ok = false;
    if (what == QLatin1String("floor")) {
        ok = libjpeg_round_trip(QDir(folder).filePath(QStringLiteral("product.jpg")));
    } else {
        try {
            mockup::render_mockup_file(job_for(folder, what.toDouble()));
            ok = true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    std::printf("%ld %ld\n", before, peak_kib());
    return ok ? 0 : 1;
}

// Peak resident memory of one measurement in a child: (before the work, after it), in MiB.
std::pair<double, double> peak_in_child(const QString &what, const QString &folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--child"), what, folder });
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return { -1, -1 };
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return { -1, -1 };
    return { figures.at(0).toDouble() / 1024.0, figures.at(1).toDouble() / 1024.0 };
}

// Answers the export's questions: the settings as they are, then the output folder.
class BenchPrompter : public Prompter
{
public:
    explicit BenchPrompter(QString folder) : folder(std::move(folder)) { }
    void message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        messages.append(text);
    }
    QString existing_directory(QWidget *, const QString &, const QString &) override
    {
        return folder;
    }
    QStringList open_file_names(QWidget *, const QString &, const QString &,
                                const QString &) override
    {
        return {};
    }
    int exec_dialog(QDialog *dialog) override
    {
        dialog->accept();
        return dialog->result();
    }

    QString folder;
    QStringList messages;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return child_main(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    imaging::initialise();
    // "--quick": the per-product figures only.
    const bool quick = argc == 2 && qstrcmp(argv[1], "--quick") == 0;

    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString product = QDir(folder).filePath(QStringLiteral("product.jpg"));
    if (!dir.isValid() || !write_photo(product)
        || !write_logo(QDir(folder).filePath(QStringLiteral("logo1.png")), QColor(200, 30, 40, 220))
        || !write_logo(QDir(folder).filePath(QStringLiteral("logo2.png")), QColor(20, 90, 200))
        || !QDir().mkpath(QDir(folder).filePath(QStringLiteral("out")))) {
        std::fprintf(stderr, "could not write the test images\n");
        return 1;
    }
    std::printf("Photo: %d x %d JPEG, quality 90, %.1f MB; two 1200 x 800 PNG logos, the second "
                "turned 17 degrees; output quality 95; median of %d runs\n\n",
                WIDTH, HEIGHT, double(QFileInfo(product).size()) / 1e6, RUNS);

    const Timing floor_timing = median_ms([&] { return libjpeg_round_trip(product); });
    const double floor = floor_timing.wall;
    std::printf("Floor, libjpeg-turbo decode to a full frame + encode Q95: %.1f ms "
                "(processor %.1f ms)\n",
                floor, floor_timing.cpu);

    const struct
    {
        double scale;
        double target;
    } cases[] = { { 1.0, 1.3 }, { 0.5, 1.8 } };
    bool all_met = true;
    for (const auto &c : cases) {
        const mockup::Job job = job_for(folder, c.scale);
        const Timing render_timing = median_ms([&] {
            mockup::render_mockup_file(job);
            return true;
        });
        const double render = render_timing.wall;
        // Every product after the first of a run: the logos, the same on each, are prepared.
        mockup::Job in_run = job;
        in_run.logos = std::make_shared<mockup::LogoCache>();
        mockup::render_mockup_file(in_run);
        const Timing in_run_timing = median_ms([&] {
            mockup::render_mockup_file(in_run);
            return true;
        });
        // The same picture made step by step with the layer's whole-image operations, for
        // comparison: every intermediate is a full frame in memory.
        const Timing plain_timing = median_ms([&] {
            const mockup::Plan plan = mockup::plan_mockup(job);
            auto image = imaging::decode(job.shirt_path);
            if (!image)
                return false;
            imaging::Image base
                    = imaging::resize(*image, plan.base_size.width(), plan.base_size.height());
            for (const mockup::PlacedLogo &logo : plan.logos)
                base = imaging::composite_over(base, logo.image, logo.corner.x(), logo.corner.y());
            return imaging::encode_jpeg(imaging::flatten(base), 95).has_value();
        });
        // Where the time goes: the logos prepared alone, and the photo passed through without
        // any logo.
        const Timing logos_timing
                = median_ms([&] { return !mockup::plan_mockup(job).logos.isEmpty(); });
        mockup::Job bare = job;
        bare.placements.clear();
        const Timing bare_timing = median_ms([&] {
            mockup::render_mockup_file(bare);
            return true;
        });
        const double plain = plain_timing.wall;
        const bool met = render / floor <= c.target;
        const bool in_run_met = in_run_timing.wall / floor <= c.target;
        all_met = all_met && met && in_run_met;
        std::printf("Scale %.1f: one product alone  %.1f ms = %.2fx the floor (target <= %.1fx: "
                    "%s); processor %.1f ms = %.2fx the floor's\n",
                    c.scale, render, render / floor, c.target, met ? "met" : "NOT met",
                    render_timing.cpu, render_timing.cpu / floor_timing.cpu);
        std::printf("           each further product of a run %.1f ms = %.2fx (%s); processor "
                    "%.1f ms = %.2fx\n",
                    in_run_timing.wall, in_run_timing.wall / floor, in_run_met ? "met" : "NOT met",
                    in_run_timing.cpu, in_run_timing.cpu / floor_timing.cpu);
        std::printf("           of which the logos alone %.1f ms (processor %.1f ms); the photo "
                    "without logos %.1f ms (processor %.1f ms)\n",
                    logos_timing.wall, logos_timing.cpu, bare_timing.wall, bare_timing.cpu);
        std::printf("           whole-frame steps %.1f ms = %.2fx; processor %.2fx\n", plain,
                    plain / floor, plain_timing.cpu / floor_timing.cpu);
    }

    if (quick)
        return 0;
    std::printf("\nPeak resident memory of one run in a fresh process (VmHWM; before -> after)\n");
    const auto floor_peak = peak_in_child(QStringLiteral("floor"), folder);
    std::printf("  floor                         %6.1f -> %6.1f MiB\n", floor_peak.first,
                floor_peak.second);
    for (const char *scale : { "1.0", "0.5" }) {
        const auto peak = peak_in_child(QString::fromLatin1(scale), folder);
        const bool met = peak.second > 0 && peak.second < 150.0;
        all_met = all_met && met;
        std::printf("  render at scale %s           %6.1f -> %6.1f MiB (target < 150 MiB: %s)\n",
                    scale, peak.first, peak.second, met ? "met" : "NOT met");
    }

    // The batch: 20 products through the "Output" command, the GUI thread watched by a 5 ms timer.
    MainWindow window;
    auto prompter = std::make_unique<BenchPrompter>(QDir(folder).filePath(QStringLiteral("out")));
    BenchPrompter *answers = prompter.get();
    window.set_prompter(std::move(prompter));
    for (int i = 0; i < BATCH; ++i) {
        const QString copy = QDir(folder).filePath(QStringLiteral("product%1.jpg").arg(i));
        if (::link(QFile::encodeName(product).constData(), QFile::encodeName(copy).constData())
            != 0)
            QFile::copy(product, copy);
        window.project.shirt_paths.append(copy);
        auto *item = new QListWidgetItem(QFileInfo(copy).fileName());
        item->setData(Qt::UserRole, copy);
        {
            const QSignalBlocker blocker(window.shirt_list);
            window.shirt_list->addItem(item);
        }
        window.project.placements.insert(copy, two_logos(folder));
    }
    window.show();
    QElapsedTimer since_tick;
    qint64 longest_gap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    QElapsedTimer batch_clock;
    batch_clock.start();
    since_tick.start();
    heartbeat.start();
    window.output_all();
    heartbeat.stop();
    const double batch_ms = double(batch_clock.nsecsElapsed()) / 1e6;
    const bool batch_ok = answers->messages.size() == 1
            && answers->messages.first()
                    == QStringLiteral("Export complete. Rendered: %1 / %1. Skipped (no "
                                      "placements): 0.")
                               .arg(BATCH);
    const bool gap_met = longest_gap <= 100;
    all_met = all_met && gap_met && batch_ok;
    std::printf("\nBatch of %d through \"Output\": %.1f s, %.0f ms per product; summary %s; "
                "longest GUI-thread gap %lld ms (target <= 100 ms: %s)\n",
                BATCH, batch_ms / 1000.0, batch_ms / BATCH,
                batch_ok ? "as expected" : qPrintable(answers->messages.join(QLatin1String(" | "))),
                static_cast<long long>(longest_gap), gap_met ? "met" : "NOT met");
    std::printf("\nAll targets %s\n", all_met ? "met" : "NOT met");
    return 0;
}

// What one mockup costs: a 4000 x 5000 photo-like JPEG with two 1200 x 800 PNG logos (one turned
// 17 degrees) rendered at scale 1.0 and 0.5, against the streaming floor measured in the same
// rounds (libjpeg-turbo decoding scanline by scanline straight into the encoder at quality 95,
// buffers reused from run to run: the codec's own cost), with the old full-frame floor beside it;
// a table of photo sizes (1 to 45 megapixels) with the time per product and the peak memory of
// one render, measured in a child process each; and a batch of 20 such products through the
// "Output" command while a timer checks that the GUI thread is never blocked for long.
//
//   bench_export [--quick | --sizes | --profile SCALE COUNT [alone]]
//   bench_export --child stream|floor|SCALE|bare FOLDER PHOTO  (one measurement of peak memory)
//
// Run with QT_QPA_PLATFORM=offscreen where there is no display.

#include "export/mockup_render.h"
#include "imaging/image.h"
#include "library/product_browser.h"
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
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_folder.h"
#include "bench_photo.h"
#include "bench_prompter.h"
#include "bench_settings.h"
#include "verdict.h"

#include <jerror.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench::write_logo;

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;
constexpr int RUNS = 5;
constexpr int BATCH = 20;

bool write_photo(const QString &path)
{
    return bench::write_noisy_photo(path, WIDTH, HEIGHT);
}

// The old floor: libjpeg-turbo decoding the photo to a full RGB frame and encoding it again at
// quality 95 into memory, with the library's defaults otherwise. Each run allocates a new frame and
// first touches it, so page faults make up much of its time.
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

// The streaming floor, the codec's own cost: every scanline decoded by libjpeg-turbo and handed
// straight to the encoder (quality 95, the library's defaults otherwise, as the mockup is written)
// through one row buffer. The row and the encoded bytes go into buffers kept from run to run, so
// after the first run nothing is allocated or first touched: what is left is decoding and
// encoding every pixel once.
class StreamingFloor
{
public:
    StreamingFloor() = default;
    StreamingFloor(const StreamingFloor &) = delete;
    StreamingFloor &operator=(const StreamingFloor &) = delete;
    bool run(const QString &path)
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

        jpeg_compress_struct out {};
        jpeg_error_mgr out_err {};
        out.err = jpeg_std_error(&out_err);
        jpeg_create_compress(&out);
        Destination destination;
        destination.bytes = &bytes;
        destination.manager.init_destination = &Destination::init;
        destination.manager.empty_output_buffer = &Destination::empty;
        destination.manager.term_destination = &Destination::term;
        out.dest = &destination.manager;
        out.image_width = in.output_width;
        out.image_height = in.output_height;
        out.input_components = 3;
        out.in_color_space = JCS_RGB;
        jpeg_set_defaults(&out);
        jpeg_set_quality(&out, 95, TRUE);
        jpeg_start_compress(&out, TRUE);

        row.resize(size_t(in.output_width) * 3);
        JSAMPROW pointer = row.data();
        while (in.output_scanline < in.output_height) {
            jpeg_read_scanlines(&in, &pointer, 1);
            jpeg_write_scanlines(&out, &pointer, 1);
        }
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        std::fclose(file);
        jpeg_finish_compress(&out);
        jpeg_destroy_compress(&out);
        length = destination.used;
        return length > 0;
    }

    size_t length = 0;

    ~StreamingFloor() { std::free(bytes.data); }

private:
    // Room for the encoded bytes, kept from run to run. Allocated uninitialised and large, so that
    // only the pages written are ever touched; doubled with realloc() in the rare case it fills.
    struct Bytes
    {
        unsigned char *data = nullptr;
        size_t size = 0;
    };

    struct Destination
    {
        jpeg_destination_mgr manager {};
        Bytes *bytes = nullptr;
        size_t used = 0;

        static Destination *of(j_compress_ptr cinfo)
        {
            return reinterpret_cast<Destination *>(cinfo->dest);
        }
        static void init(j_compress_ptr cinfo)
        {
            Destination *d = of(cinfo);
            const size_t wanted = size_t(cinfo->image_width) * cinfo->image_height + 65536;
            if (d->bytes->size < wanted) {
                std::free(d->bytes->data);
                d->bytes->data = static_cast<unsigned char *>(std::malloc(wanted));
                d->bytes->size = d->bytes->data ? wanted : 0;
                if (!d->bytes->data)
                    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
            }
            d->manager.next_output_byte = d->bytes->data;
            d->manager.free_in_buffer = d->bytes->size;
        }
        static boolean empty(j_compress_ptr cinfo)
        {
            Destination *d = of(cinfo);
            const size_t full = d->bytes->size;
            auto *grown = static_cast<unsigned char *>(std::realloc(d->bytes->data, full * 2));
            if (!grown)
                ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
            d->bytes->data = grown;
            d->bytes->size = full * 2;
            d->manager.next_output_byte = grown + full;
            d->manager.free_in_buffer = full;
            return TRUE;
        }
        static void term(j_compress_ptr cinfo)
        {
            Destination *d = of(cinfo);
            d->used = d->bytes->size - d->manager.free_in_buffer;
        }
    };

    std::vector<JSAMPLE> row;
    Bytes bytes;
};

double cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3
            + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

// Median wall time of RUNS runs, and the median processor time (all threads) of the same runs:
// on a loaded machine the second says more about the work itself. NaN when the work failed, so
// that every ratio made from it is no figure and its target is not measured.
struct Timing
{
    double wall = std::nan("");
    double cpu = std::nan("");
};

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs one piece of work; false, with the reason printed, when it fails or throws.
bool succeeded(const std::function<bool()> &work)
{
    try {
        if (work())
            return true;
        std::printf("  (a run failed)\n");
    } catch (const std::exception &e) {
        std::printf("  (a run failed: %s)\n", e.what());
    }
    return false;
}

// Every piece of work once per round, RUNS rounds after one untimed round: load on the machine
// that comes and goes falls on all of them alike, so their ratios hold even when the times move.
// A run that fails leaves every timing unmeasured.
std::vector<Timing> interleaved(const std::vector<std::function<bool()>> &work)
{
    std::vector<std::vector<double>> walls(work.size());
    std::vector<std::vector<double>> cpus(work.size());
    for (int round = -1; round < RUNS; ++round) {
        for (size_t i = 0; i < work.size(); ++i) {
            QElapsedTimer clock;
            const double cpu_before = cpu_ms();
            clock.start();
            if (!succeeded(work[i]))
                return std::vector<Timing>(work.size());
            if (round < 0)
                continue;
            walls[i].push_back(double(clock.nsecsElapsed()) / 1e6);
            cpus[i].push_back(cpu_ms() - cpu_before);
        }
    }
    std::vector<Timing> out;
    for (size_t i = 0; i < work.size(); ++i)
        out.push_back({ median(walls[i]), median(cpus[i]) });
    return out;
}

// Two logos on a photo of `size`, where they sit on a 4000 x 5000 one, in proportion.
QList<PlacementData> two_logos(const QString &folder, QSize size = { WIDTH, HEIGHT })
{
    const double k = double(size.width()) / WIDTH;
    return { PlacementData { 1, QPointF(1400, 1600) * k, QSizeF(1500, 1000) * k, 0.0,
                             QDir(folder).filePath(QStringLiteral("logo1.png")), PrintSettings {} },
             PlacementData { 2, QPointF(2600, 3400) * k, QSizeF(1000, 700) * k, 17.0,
                             QDir(folder).filePath(QStringLiteral("logo2.png")),
                             PrintSettings {} } };
}

mockup::Job job_for(const QString &folder, double scale,
                    const QString &photo = QStringLiteral("product.jpg"),
                    QSize size = { WIDTH, HEIGHT })
{
    mockup::Job job;
    job.shirt_path = QDir(folder).filePath(photo);
    job.placements = two_logos(folder, size);
    job.output_dir = QDir(folder).filePath(QStringLiteral("out"));
    job.scale = scale;
    job.quality = 95;
    return job;
}

// The photo sizes of the table, in megapixels, as 4:5 portraits.
QSize size_of(int megapixels)
{
    const double width = std::sqrt(megapixels * 1e6 * 4.0 / 5.0);
    return { int(std::lround(width)), int(std::lround(width * 5.0 / 4.0)) };
}

QString photo_name(QSize size)
{
    return QStringLiteral("photo_%1x%2.jpg").arg(size.width()).arg(size.height());
}

// Child: one measurement in a fresh process, so its peak is this work's alone. `what` is
// "floor" (full frame), "stream" (the streaming floor), a scale for the render, or "bare" for the
// render at scale 1.0 without logos.
int child_main(const QString &what, const QString &folder, const QString &photo)
{
    imaging::initialise();
    const long before = bench::peak_kib();
    bool ok = false;
    const QString path = QDir(folder).filePath(photo);
    if (what == QLatin1String("floor")) {
        ok = libjpeg_round_trip(path);
    } else if (what == QLatin1String("stream")) {
        StreamingFloor floor;
        ok = floor.run(path);
    } else {
        try {
            const std::optional<QSize> size = imaging::dimensions(path);
            const bool bare = what == QLatin1String("bare");
            mockup::Job job = job_for(folder, bare ? 1.0 : what.toDouble(), photo,
                                      size.value_or(QSize(WIDTH, HEIGHT)));
            if (bare)
                job.placements.clear();
            mockup::render_mockup_file(job);
            ok = true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    std::printf("%ld %ld\n", before, bench::peak_kib());
    return ok ? 0 : 1;
}

// Peak resident memory of one measurement in a child: (before the work, after it), in MiB.
std::pair<double, double> peak_in_child(const QString &what, const QString &folder,
                                        const QString &photo = QStringLiteral("product.jpg"))
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--child"), what, folder, photo });
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return { -1, -1 };
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return { -1, -1 };
    return { figures.at(0).toDouble() / 1024.0, figures.at(1).toDouble() / 1024.0 };
}

// The targets' names, as the verdicts list them.
std::string alone_target(double scale)
{
    return QStringLiteral("one product alone at scale %1 against the streaming floor")
            .arg(scale, 0, 'f', 1)
            .toStdString();
}

std::string further_target(double scale)
{
    return QStringLiteral("each further product of a run at scale %1 against the streaming floor")
            .arg(scale, 0, 'f', 1)
            .toStdString();
}

std::string peak_target(int megapixels)
{
    return QStringLiteral("peak memory of one %1-megapixel render").arg(megapixels).toStdString();
}

const std::string BATCH_TARGET = "the batch through \"Output\" writes every product";
const std::string GAP_TARGET = "the GUI thread's longest gap during the batch";

// One product and further products of a run at 20 megapixels, at scale 1.0 and 0.5, against both
// floors, with where the time goes; each target's verdict goes to `verdicts`.
void per_product(const QString &folder, bench::Verdicts &verdicts)
{
    const QString product = QDir(folder).filePath(QStringLiteral("product.jpg"));
    StreamingFloor streaming;
    const struct
    {
        double scale;
        double alone_target; // none when 0
        double in_run_target;
    } cases[] = { { 1.0, 1.5, 1.25 }, { 0.5, 0.0, 1.1 } };
    for (const auto &c : cases) {
        const mockup::Job job = job_for(folder, c.scale);
        // Every product after the first of a run: the logos, the same on each, are prepared.
        mockup::Job in_run = job;
        in_run.logos = std::make_shared<mockup::LogoCache>();
        mockup::Job bare = job;
        bare.placements.clear();
        const std::vector<Timing> t = interleaved({
                [&] { return streaming.run(product); },
                [&] { return libjpeg_round_trip(product); },
                [&] {
                    mockup::render_mockup_file(job);
                    return true;
                },
                [&] {
                    mockup::render_mockup_file(in_run);
                    return true;
                },
                // Where the time goes: the logos prepared alone, and the photo passed through
                // without any logo.
                [&] { return !mockup::plan_mockup(job).logos.isEmpty(); },
                [&] {
                    mockup::render_mockup_file(bare);
                    return true;
                },
                // The same picture made step by step with the layer's whole-image operations:
                // every intermediate is a full frame in memory.
                [&] {
                    const mockup::Plan plan = mockup::plan_mockup(job);
                    auto image = imaging::decode(job.shirt_path);
                    if (!image)
                        return false;
                    imaging::Image base = imaging::resize(*image, plan.base_size.width(),
                                                          plan.base_size.height());
                    for (const mockup::PlacedLogo &logo : plan.logos)
                        base = imaging::composite_over(base, logo.image, logo.corner.x(),
                                                       logo.corner.y());
                    return imaging::encode_jpeg(imaging::flatten(base), 95).has_value();
                },
        });
        const Timing &floor = t[0];
        const Timing &full = t[1];
        const Timing &alone = t[2];
        const Timing &further = t[3];
        const Timing &logos = t[4];
        const Timing &photo = t[5];
        const Timing &plain = t[6];
        if (&c == &cases[0])
            std::printf("Streaming floor (libjpeg-turbo, scanline by scanline, buffers reused): "
                        "%.1f ms, processor %.1f ms\n"
                        "Full-frame floor (a new frame each run, as before): %.1f ms = %.2fx the "
                        "streaming floor, processor %.2fx\n\n",
                        floor.wall, floor.cpu, full.wall, full.wall / floor.wall,
                        full.cpu / floor.cpu);
        const double alone_ratio = alone.wall / floor.wall;
        const double further_ratio = further.wall / floor.wall;
        std::printf("Scale %.1f, all ratios against the streaming floor (wall; processor):\n",
                    c.scale);
        if (c.alone_target > 0)
            std::printf("  one product alone            %7.1f ms = %.2fx (target <= %.2fx: %s); "
                        "%.2fx; %.2fx the full-frame floor\n",
                        alone.wall, alone_ratio, c.alone_target,
                        verdicts.at_most(alone_target(c.scale), alone_ratio, c.alone_target),
                        alone.cpu / floor.cpu, alone.wall / full.wall);
        else
            std::printf("  one product alone            %7.1f ms = %.2fx; %.2fx; %.2fx the "
                        "full-frame floor\n",
                        alone.wall, alone_ratio, alone.cpu / floor.cpu, alone.wall / full.wall);
        std::printf("  each further product of a run %6.1f ms = %.2fx (target <= %.2fx: %s); "
                    "%.2fx; %.2fx the full-frame floor\n",
                    further.wall, further_ratio, c.in_run_target,
                    verdicts.at_most(further_target(c.scale), further_ratio, c.in_run_target),
                    further.cpu / floor.cpu, further.wall / full.wall);
        std::printf("  the logos prepared alone     %7.1f ms = %.2fx; %.2fx\n", logos.wall,
                    logos.wall / floor.wall, logos.cpu / floor.cpu);
        std::printf("  the photo without logos      %7.1f ms = %.2fx; %.2fx\n", photo.wall,
                    photo.wall / floor.wall, photo.cpu / floor.cpu);
        std::printf("  whole-frame steps            %7.1f ms = %.2fx; %.2fx\n\n", plain.wall,
                    plain.wall / floor.wall, plain.cpu / floor.cpu);
    }
}

// Time per product and peak memory by photo size, so that the fixed cost and the slope show; the
// peaks at 20 and 45 megapixels have a target each.
void size_table(const QString &folder, bench::Verdicts &verdicts)
{
    std::printf("By photo size, scale 1.0, two logos in proportion; times against the streaming "
                "floor measured in the same rounds; peak resident memory of one render in a fresh "
                "process (VmHWM)\n");
    std::printf("  %4s %11s | %8s %8s | %15s | %15s | %9s | %10s %10s\n", "MP", "pixels", "stream",
                "full", "alone", "further", "alone-fl.", "floor peak", "peak");
    StreamingFloor streaming;
    for (const int megapixels : { 1, 4, 12, 20, 45 }) {
        const QSize size = size_of(megapixels);
        const QString name = photo_name(size);
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path)
            && !bench::write_noisy_photo(path, size.width(), size.height())) {
            std::printf("  could not write %s\n", qPrintable(path));
            return;
        }
        const mockup::Job job = job_for(folder, 1.0, name, size);
        mockup::Job in_run = job;
        in_run.logos = std::make_shared<mockup::LogoCache>();
        const std::vector<Timing> t = interleaved({
                [&] { return streaming.run(path); },
                [&] { return libjpeg_round_trip(path); },
                [&] {
                    mockup::render_mockup_file(job);
                    return true;
                },
                [&] {
                    mockup::render_mockup_file(in_run);
                    return true;
                },
        });
        const auto floor_peak = peak_in_child(QStringLiteral("stream"), folder, name);
        const auto peak = peak_in_child(QStringLiteral("1.0"), folder, name);
        const bool checked = megapixels == 20 || megapixels == 45;
        const std::string verdict = checked ? std::string(" (target <= 100 MiB: ")
                        + verdicts.at_most(peak_target(megapixels), peak.second, 100.0) + ")"
                                            : std::string();
        std::printf("  %4d %5dx%-5d | %6.1f ms %6.1f ms | %7.1f ms %5.2fx | %7.1f ms %5.2fx | "
                    "%6.1f ms | %6.1f MiB %6.1f MiB%s\n",
                    megapixels, size.width(), size.height(), t[0].wall, t[1].wall, t[2].wall,
                    t[2].wall / t[0].wall, t[3].wall, t[3].wall / t[0].wall, t[2].wall - t[0].wall,
                    floor_peak.second, peak.second, verdict.c_str());
    }
}

// Renders `count` further products of a run at `scale` (or products alone, each preparing its
// logos) and nothing else: for perf.
int profile(const QString &folder, double scale, int count, bool alone)
{
    mockup::Job job = job_for(folder, scale);
    if (!alone)
        job.logos = std::make_shared<mockup::LogoCache>();
    for (int i = 0; i < count; ++i)
        mockup::render_mockup_file(job);
    return 0;
}

using BenchPrompter = bench::ExportPrompter;

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return child_main(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    if (!bench::isolate_settings())
        return 1;
    imaging::initialise();
    // "--quick": the per-product figures at 20 megapixels only; "--sizes": the table by photo
    // size only; "--profile SCALE COUNT": further products of a run only, for a profiler.
    const QString mode = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();

    // Every target of the parts this mode runs is named first: one the run never reaches (a
    // failed photo, a child that gave nothing) is listed as not measured.
    bench::Verdicts verdicts;
    if (mode != QLatin1String("--sizes")) {
        verdicts.expect(alone_target(1.0));
        verdicts.expect(further_target(1.0));
        verdicts.expect(further_target(0.5));
    }
    if (mode != QLatin1String("--quick")) {
        verdicts.expect(peak_target(20));
        verdicts.expect(peak_target(45));
    }
    if (mode.isEmpty()) {
        verdicts.expect(BATCH_TARGET);
        verdicts.expect(GAP_TARGET);
    }

    // BENCH_FOLDER: a folder of one's own for the test images, kept after the run (the children
    // can then be run by hand: --child WHAT FOLDER PHOTO).
    QTemporaryDir dir;
    const QString folder = qEnvironmentVariableIsEmpty("BENCH_FOLDER")
            ? dir.path()
            : qEnvironmentVariable("BENCH_FOLDER");
    const QString product = QDir(folder).filePath(QStringLiteral("product.jpg"));
    if (!QDir().mkpath(folder) || !write_photo(product)
        || !write_logo(QDir(folder).filePath(QStringLiteral("logo1.png")), QColor(200, 30, 40, 220))
        || !write_logo(QDir(folder).filePath(QStringLiteral("logo2.png")), QColor(20, 90, 200))
        || !QDir().mkpath(QDir(folder).filePath(QStringLiteral("out")))) {
        std::fprintf(stderr, "could not write the test images\n");
        return verdicts.finish();
    }
    if (mode == QLatin1String("--profile") && (argc == 4 || argc == 5))
        return profile(folder, QString::fromLocal8Bit(argv[2]).toDouble(),
                       QString::fromLocal8Bit(argv[3]).toInt(),
                       argc == 5 && qstrcmp(argv[4], "alone") == 0);

    std::printf("Photo: %d x %d JPEG, quality 90, %.1f MB; two 1200 x 800 PNG logos, the second "
                "turned 17 degrees; output quality 95; %d interleaved rounds, medians\n\n",
                WIDTH, HEIGHT, double(QFileInfo(product).size()) / 1e6, RUNS);
    if (mode != QLatin1String("--sizes"))
        per_product(folder, verdicts);
    if (mode == QLatin1String("--quick"))
        return verdicts.finish();
    size_table(folder, verdicts);
    if (mode == QLatin1String("--sizes"))
        return verdicts.finish();

    std::printf("\nPeak resident memory of one run at 20 megapixels in a fresh process (VmHWM; "
                "before -> after)\n");
    for (const char *what : { "stream", "floor", "1.0", "0.5" }) {
        const auto peak = peak_in_child(QString::fromLatin1(what), folder);
        if (peak.second < 0)
            std::printf("  %-6s failed\n", what);
        else
            std::printf("  %-6s %6.1f -> %6.1f MiB\n", what, peak.first, peak.second);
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
            const QSignalBlocker blocker(window.products().shirt_list());
            window.products().shirt_list()->addItem(item);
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
    // A batch that did not render every product says nothing of the GUI thread during one.
    std::printf("\nBatch of %d through \"Output\": %.1f s, %.0f ms per product; summary %s (%s)\n",
                BATCH, batch_ms / 1000.0, batch_ms / BATCH,
                batch_ok ? "as expected" : qPrintable(answers->messages.join(QLatin1String(" | "))),
                verdicts.check(BATCH_TARGET, true, batch_ok));
    std::printf("  longest GUI-thread gap %lld ms (target <= 100 ms: %s)\n",
                static_cast<long long>(longest_gap),
                verdicts.check(GAP_TARGET, batch_ok, longest_gap <= 100));
    return verdicts.finish();
}

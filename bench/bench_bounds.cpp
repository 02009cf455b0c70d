// Peak memory of showing and exporting the largest images the program accepts, printed beside
// the caps and the 1 GB bound: each measurement runs in a child process of its own (this program
// started again), and its peak resident size is read from the kernel when it ends. The
// reference in the same run is a child that only starts the libraries. Targets: each input at
// its cap is shown or exported (it is accepted, not refused), with a peak of at most 1024 MB.
//
//   bench_bounds            makes the inputs in a temporary folder and measures
//
// QT_QPA_PLATFORM defaults to offscreen. Making the inputs takes a while:
// a 160-megapixel photo is written three times over.

#include "export/mockup_render.h"
#include "imaging/display_read.h"
#include "imaging/image.h"

#include "bench_photo.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <vips/vips8>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The photo at the cap: 16000 x 10000 is 160 megapixels.
constexpr int PHOTO_W = 16000;
constexpr int PHOTO_H = 10000;
// WebP's own cap, 80 megapixels: libwebp decodes whole pictures.
constexpr int WEBP_W = 10000;
constexpr int WEBP_H = 8000;
// The logo at its cap: 50 megapixels.
constexpr int LOGO_W = 8000;
constexpr int LOGO_H = 6250;

int child_main(const QStringList &args)
{
    const QString what = args.value(0);
    if (what == QLatin1String("start")) {
        imaging::initialise();
        return 0;
    }
    if (what == QLatin1String("show")) {
        // As the canvas does: decoded for display, made a pixmap.
        QString error;
        QString damage;
        QImage image = imaging::read_for_display(args.value(1), &error, {}, &damage);
        const QPixmap pixmap = QPixmap::fromImage(std::move(image));
        if (pixmap.isNull()) {
            std::fprintf(stderr, "not shown: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (what == QLatin1String("logo-preview")) {
        QImage image
                = imaging::read_for_display(args.value(1), nullptr, { imaging::Role::Logo, 2048 });
        return QPixmap::fromImage(std::move(image)).isNull() ? 1 : 0;
    }
    if (what == QLatin1String("export")) {
        mockup::Job job;
        job.shirt_path = args.value(1);
        job.output_dir = args.value(3);
        // A logo box of a third of the photo's width near its middle, turned a little.
        job.placements = { PlacementData { 1, QPointF(PHOTO_W / 2.0, PHOTO_H / 2.0),
                                           QSizeF(PHOTO_W / 3.0, PHOTO_H / 3.0), 12.0,
                                           args.value(2), PrintSettings {} } };
        try {
            mockup::render_mockup_file(job);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "not exported: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    return 2;
}

struct Measured
{
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
};

Measured measure(const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        QList<QByteArray> bytes { QCoreApplication::applicationFilePath().toLocal8Bit(),
                                  "--child" };
        for (const QString &arg : args)
            bytes.append(arg.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    Measured m;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.seconds = clock.elapsed() / 1000.0;
    m.peak_mb = usage.ru_maxrss / 1024.0;
    return m;
}

// The bound on the peak resident memory of any single input.
constexpr double BOUND_MB = 1024;

// One measurement's line and its verdict: done, and within the bound. A child that failed is not
// a measurement of the bound.
void print(bench::Verdicts &verdicts, const char *what, const Measured &m, double start_mb)
{
    const std::string target = std::string(what) + ", peak <= 1024 MB";
    if (!m.ok) {
        std::printf("  %-44s FAILED (after %.1f s)  %s\n", what, m.seconds,
                    verdicts.check(target, false, false));
        return;
    }
    std::printf("  %-44s peak %7.0f MB  (%+6.0f MB over start)  %6.1f s  %s\n", what, m.peak_mb,
                m.peak_mb - start_mb, m.seconds, verdicts.at_most(target, m.peak_mb, BOUND_MB));
}

bool make_inputs(const QTemporaryDir &dir)
{
    using vips::VImage;
    const auto gradient = [](int w, int h, int bands) {
        const VImage xyz = VImage::xyz(w, h);
        VImage image = VImage::bandjoin({ xyz.extract_band(0) * (255.0 / w),
                                          xyz.extract_band(1) * (255.0 / h),
                                          (xyz.extract_band(0) + xyz.extract_band(1)) % 256 });
        if (bands == 4)
            image = image.bandjoin((xyz.extract_band(0) % 200) + 55);
        return image.cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    };
    try {
        if (!bench::write_noisy_photo(dir.filePath("photo.jpg"), PHOTO_W, PHOTO_H))
            return false;
        gradient(PHOTO_W, PHOTO_H, 4)
                .pngsave(QFile::encodeName(dir.filePath("photo-alpha.png")).constData(),
                         VImage::option()->set("compression", 1));
        // Smooth: libwebp's first partition (512 KB) cannot hold the block headers of a busy
        // picture this large.
        const VImage xyz = VImage::xyz(WEBP_W, WEBP_H);
        VImage::bandjoin({ xyz.extract_band(0) * (255.0 / WEBP_W),
                           xyz.extract_band(1) * (255.0 / WEBP_H), xyz.extract_band(0) * 0 + 128 })
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                .webpsave(QFile::encodeName(dir.filePath("photo.webp")).constData(),
                          VImage::option()->set("Q", 50)->set("effort", 0));
        gradient(LOGO_W, LOGO_H, 4)
                .pngsave(QFile::encodeName(dir.filePath("logo.png")).constData(),
                         VImage::option()->set("compression", 1));
        gradient(600, 300, 4)
                .pngsave(QFile::encodeName(dir.filePath("small-logo.png")).constData());
    } catch (const vips::VError &e) {
        std::fprintf(stderr, "could not make the inputs: %s\n", e.what());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        QGuiApplication app(argc, argv);
        imaging::initialise();
        return child_main(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    imaging::initialise();
    const char *const shown[] = { "show 160 MP JPEG on the canvas",
                                  "show 160 MP PNG with alpha on the canvas",
                                  "show 80 MP WebP on the canvas",
                                  "show 50 MP logo in a box (preview)",
                                  "export 160 MP JPEG, small logo",
                                  "export 160 MP JPEG, 50 MP logo",
                                  "export 160 MP PNG with alpha, small logo",
                                  "export 80 MP WebP, small logo" };
    bench::Verdicts verdicts;
    for (const char *what : shown)
        verdicts.expect(std::string(what) + ", peak <= 1024 MB");
    QTemporaryDir dir;
    std::printf("Making the inputs (a %d x %d JPEG, PNG with alpha and WebP, a %d x %d logo)...\n",
                PHOTO_W, PHOTO_H, LOGO_W, LOGO_H);
    std::fflush(stdout);
    if (!dir.isValid() || !make_inputs(dir))
        return verdicts.finish();

    std::printf("Caps: a photo %lld megapixels (%d a side), a logo %lld megapixels (%d a side); "
                "bound: 1024 MB on any single input.\n",
                imaging::MAX_PIXELS / 1'000'000, imaging::MAX_SIDE,
                imaging::LOGO_MAX_PIXELS / 1'000'000, imaging::LOGO_MAX_SIDE);
    std::printf("WebP: %lld megapixels. One decoded copy at the photo cap takes %lld MB (4 bytes "
                "a pixel).\n",
                imaging::WEBP_MAX_PIXELS / 1'000'000, imaging::MAX_PIXELS * 4 / (1024 * 1024));
    const Measured start = measure({ "start" });
    if (!start.ok) {
        std::printf("  reference: the libraries did not start\n");
        return verdicts.finish();
    }
    std::printf("  %-44s peak %7.0f MB\n", "reference: libraries started, nothing read",
                start.peak_mb);

    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const QString small_logo = dir.filePath("small-logo.png");
    const QString big_logo = dir.filePath("logo.png");
    const QStringList runs[] = {
        { "show", dir.filePath("photo.jpg") },
        { "show", dir.filePath("photo-alpha.png") },
        { "show", dir.filePath("photo.webp") },
        { "logo-preview", big_logo },
        { "export", dir.filePath("photo.jpg"), small_logo, out },
        { "export", dir.filePath("photo.jpg"), big_logo, out },
        { "export", dir.filePath("photo-alpha.png"), small_logo, out },
        { "export", dir.filePath("photo.webp"), small_logo, out },
    };
    static_assert(std::size(runs) == std::size(shown));
    for (size_t i = 0; i < std::size(runs); ++i)
        print(verdicts, shown[i], measure(runs[i]), start.peak_mb);
    return verdicts.finish();
}

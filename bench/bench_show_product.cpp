// What it costs to show a product photo: a 4000 x 5000 JPEG decoded for the canvas, against the
// floor of a plain libjpeg-turbo decode of the same file measured in the same run; and what a
// list thumbnail of it costs. Target: the decode for the canvas within 1.5x the floor. Run with
// QT_QPA_PLATFORM=offscreen where there is no display.

#include "imaging/display_read.h"
#include "imaging/image.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_folder.h"
#include "verdict.h"

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 5000;
// With five runs the median is the third fastest time.
constexpr int RUNS = 5;

bool write_photo(const QString &path)
{
    return bench::write_noisy_photo(path, WIDTH, HEIGHT);
}

using bench::libjpeg_decode;

// Runs work RUNS times and times each run in milliseconds. The first failure returns -1 at once.
// Otherwise the times are sorted and index size/2, which is 2 for five runs, gives the middle one.
double median_ms(const std::function<bool()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!work()) {
            std::printf("  (a run failed)\n");
            return -1;
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    imaging::initialise();
    const std::string target = "decode for the canvas against libjpeg-turbo's decode";
    bench::Verdicts verdicts;
    verdicts.expect(target);

    QTemporaryDir dir;
    // The path is only built here; the validity check follows.
    const QString path = dir.filePath("product.jpg");
    if (!dir.isValid() || !write_photo(path)) {
        std::fprintf(stderr, "could not write the test photo\n");
        return verdicts.finish();
    }
    std::printf("Photo: %d x %d JPEG, quality 90, %.1f MB; median of %d runs\n\n", WIDTH, HEIGHT,
                double(QFileInfo(path).size()) / 1e6, RUNS);

    // libjpeg_decode's result counts as success only when positive.
    const double floor = median_ms([&] { return libjpeg_decode(path) > 0; });

    QImage::Format qt_format = QImage::Format_Invalid;
    // The allocation limit is in megabytes. qt_format records what the reader returned in the last
    // run, for the printout.
    const double qt_reader = median_ms([&] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(2048);
        QImage image = reader.read();
        qt_format = image.format();
        // This variant and the next differ only in passing the image as an rvalue, which lets
        // fromImage reuse its buffer, or as a const reference.
        const QPixmap pixmap = QPixmap::fromImage(std::move(image));
        return !pixmap.isNull();
    });
    const double qt_reader_copying = median_ms([&] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        reader.setAllocationLimit(2048);
        const QImage image = reader.read();
        const QPixmap pixmap = QPixmap::fromImage(image);
        return !pixmap.isNull();
    });
    const double display = median_ms([&] {
        const QPixmap pixmap = QPixmap::fromImage(imaging::read_for_display(path));
        return !pixmap.isNull();
    });
    // read_for_display reads through libvips, which checks the header (loader, size) first.
    const double header = median_ms([&] { return imaging::dimensions(path).has_value(); });
    // decode's result is tested first, then converted to a QImage and a pixmap.
    const double layer = median_ms([&] {
        const auto image = imaging::decode(path);
        return image && !QPixmap::fromImage(image->to_qimage()).isNull();
    });

    std::printf("Show a product (decode + QPixmap::fromImage)\n");
    std::printf("  floor, libjpeg-turbo to RGB            %8.1f ms\n", floor);
    std::printf(
            "  Qt reader, fromImage(std::move(image)) %8.1f ms  %.2fx  (reader gives format %d)\n",
            qt_reader, qt_reader / floor, int(qt_format));
    std::printf("  Qt reader, fromImage(const image &)    %8.1f ms  %.2fx\n", qt_reader_copying,
                qt_reader_copying / floor);
    std::printf("  imaging::read_for_display              %8.1f ms  %.2fx\n", display,
                display / floor);
    std::printf("    of which the libvips header check     %8.1f ms\n", header);
    std::printf("  imaging::decode (libvips) + to_qimage  %8.1f ms  %.2fx\n", layer, layer / floor);
    // The ratio is -1 when either timing failed. A floor of 100 ms with a display time of 140 ms
    // gives 1.40, within the 1.5 target.
    const double ratio = display > 0 && floor > 0 ? display / floor : -1;
    std::printf("  target: ratio <= 1.5 -> %s\n\n", verdicts.at_most(target, ratio, 1.5));

    // This is the full-size decode then a smooth scale to fit 200 x 200, without auto-transform,
    // as the baseline for the thumbnail readers.
    const double thumb_full = median_ms([&] {
        QImageReader reader(path);
        reader.setAllocationLimit(2048);
        const QImage image
                = reader.read().scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return !image.isNull();
    });
    const double thumb = median_ms([&] { return !imaging::read_thumbnail(path, 200).isNull(); });
    const QString png = dir.filePath("product.png");
    // The PNG is the JPEG halved on each side, so both thumbnail cases start from the same
    // picture.
    QImage(path).scaled(2000, 2500).save(png, "PNG", 90);
    const double thumb_png = median_ms([&] { return !imaging::read_thumbnail(png, 200).isNull(); });

    // The second argument asks libjpeg-turbo for a 1/8-scale decode, 500 x 625 for this photo: the
    // floor for a thumbnail.
    const double thumb_floor = median_ms([&] { return libjpeg_decode(path, 8) > 0; });
    std::printf("Thumbnail fitted in 200 px\n");
    std::printf("  floor, libjpeg-turbo at 1/8 to RGB     %8.1f ms\n", thumb_floor);
    std::printf("  full Qt decode, then smooth scale      %8.1f ms\n", thumb_full);
    std::printf("  imaging::read_thumbnail (JPEG)         %8.1f ms  %.2fx the 1/8 floor\n", thumb,
                thumb / thumb_floor);
    std::printf("  imaging::read_thumbnail (2000x2500 PNG)%8.1f ms\n", thumb_png);
    return verdicts.finish();
}

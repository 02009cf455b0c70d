#pragma once

// A folder of photo-like 4000 x 5000 JPEGs kept between benchmark runs, and the measuring tools
// the window benchmarks share: a heartbeat timer for GUI-thread stalls and the process's CPU time.

#include "bench_photo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace bench {

constexpr int PHOTO_WIDTH = 4000;
constexpr int PHOTO_HEIGHT = 5000;

// Soft gradients, a few large shapes and fine grain: the size and entropy of a camera photo;
// `variant` moves the shapes so that no two photos are alike.
inline bool write_varied_photo(const QString &path, int variant, int width = PHOTO_WIDTH,
                               int height = PHOTO_HEIGHT)
{
    quint32 state = 2463534242u + static_cast<quint32>(variant) * 7919u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int cx = (800 + (variant * 373) % 2400) * width / PHOTO_WIDTH;
    const int cy = (1000 + (variant * 587) % 3000) * height / PHOTO_HEIGHT;
    const int radius = 700 + (variant * 131) % 900;
    return write_jpeg(path, width, height, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x) {
            const int grain = int(next() % 13) - 6;
            const qint64 dx = x - cx;
            const qint64 dy = y - cy;
            const bool inside = dx * dx + dy * dy < qint64(radius) * radius;
            const int stripe = ((x / 180 + y / 240 + variant) % 5) * 12;
            const int r = (inside ? 200 : 60 + x * 120 / width) + grain;
            const int g = (inside ? 70 + stripe : 90 + y * 100 / height) + grain;
            const int b = (inside ? 60 : 120 + stripe + variant % 60) + grain;
            row[size_t(x) * 3 + 0] = JSAMPLE(std::clamp(r, 0, 255));
            row[size_t(x) * 3 + 1] = JSAMPLE(std::clamp(g, 0, 255));
            row[size_t(x) * 3 + 2] = JSAMPLE(std::clamp(b, 0, 255));
        }
    });
}

inline QString photo_name(int index)
{
    return QStringLiteral("photo_%1.jpg").arg(index, 3, 10, QLatin1Char('0'));
}

// Makes the folder of `count` photos unless a complete one is already there.
inline bool ensure_photo_folder(const QString &folder, int count)
{
    const QString marker = folder + QStringLiteral("/.complete");
    QFile done(marker);
    if (done.open(QIODevice::ReadOnly) && done.readAll().trimmed().toInt() == count)
        return true;
    done.close();
    QDir().mkpath(folder);
    std::printf("generating %d photos of %d x %d in %s (once; kept for later runs)...\n", count,
                PHOTO_WIDTH, PHOTO_HEIGHT, qPrintable(folder));
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (!write_varied_photo(folder + QLatin1Char('/') + photo_name(i), i + 1))
            return false;
    }
    QFile out(marker);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QByteArray::number(count));
    std::printf("generated in %.1f s\n", clock.elapsed() / 1000.0);
    return true;
}

// The folder of `count` photos, made when it is not there yet, with every file read once so that
// each way measured after finds them in the page cache; `bytes` gets their size on disk. Empty
// when the photos could not be written.
inline QStringList prepared_photos(const QString &folder, int count, qint64 *bytes)
{
    if (!ensure_photo_folder(folder, count)) {
        std::fprintf(stderr, "could not write the photos to %s\n", qPrintable(folder));
        return {};
    }
    QStringList paths;
    *bytes = 0;
    for (int i = 0; i < count; ++i) {
        paths.append(folder + QLatin1Char('/') + photo_name(i));
        QFile file(paths.last());
        if (file.open(QIODevice::ReadOnly))
            *bytes += file.readAll().size();
    }
    return paths;
}

// libjpeg-turbo decoding the whole file to packed RGB at 1/denominator of its size (its DCT
// scaling): the floor for a reduced-size decode. Returns the bytes decoded, 0 on failure.
inline size_t libjpeg_decode(const QString &path, unsigned denominator = 1)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return 0;
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
    std::vector<JSAMPLE> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION left
                = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < left; ++i)
            rows[i] = pixels.data() + (cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, left);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return pixels.size();
}

// Longest gap between the ticks of a 10 ms timer while it runs: how long the GUI thread was
// busy at a stretch (a gap includes the 10 ms period itself).
class Heartbeat
{
public:
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ns = 0;
        gaps_ns.clear();
        clock.start();
        last_ns = 0;
        timer.start();
    }
    double stop_ms()
    {
        tick();
        timer.stop();
        return longest_ns / 1e6;
    }
    [[nodiscard]] double longest_ms() const { return longest_ns / 1e6; }
    [[nodiscard]] int gaps_over(int ms) const
    {
        return int(std::count_if(gaps_ns.begin(), gaps_ns.end(),
                                 [ms](qint64 gap) { return gap > qint64(ms) * 1000000; }));
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longest_ns = std::max(longest_ns, now - last_ns);
        gaps_ns.push_back(now - last_ns);
        last_ns = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last_ns = 0;
    qint64 longest_ns = 0;
    std::vector<qint64> gaps_ns;
};

// CPU time used by this process so far, all threads.
inline double process_cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// This process's peak resident memory so far, in KiB; -1 when it cannot be read.
inline long peak_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

inline QByteArray load_average()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed().left(14) : QByteArray("?");
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace bench

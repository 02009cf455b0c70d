// Finding the garment in a 20-megapixel studio photo, from the JPEG file on disk: the reduced
// decode the thumbnails use (JPEG's DCT scaling down to the search size) and the search on it,
// in CPU time of the whole process, against the plain reduced decode measured in the same run.
// Target: at most 300 ms of CPU per photo, decode included; and the garment found within 2 % of
// the photo's height of where it was drawn (a fast search that finds nothing is no pass).
// Usage: bench_garment [--runs N]. The photos are made in a temporary folder and removed.

#include "imaging/display_read.h"
#include "imaging/garment_detect.h"
#include "imaging/image.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench_tee_photo.h"
#include "verdict.h"

namespace {

constexpr double TARGET_MS = 300;

double process_cpu_ms()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Photo
{
    const char *name;
    QColor garment;
    QColor backdrop;
    QString path;
    QRectF drawn; // as fractions of the photo
};

bool write_photo(Photo *photo, int width, int height)
{
    return bench::write_tee_photo(photo->path, width, height, photo->garment, photo->backdrop,
                                  &photo->drawn);
}

// How far the box found lies from the drawn one, as a share of the photo's height (1 when
// nothing was found).
double box_error(const std::optional<garment_detect::Found> &found, const QRectF &drawn, QSize size)
{
    if (!found)
        return 1;
    const double w = size.width(), h = size.height();
    return std::max({ std::abs(found->box.left() - drawn.left()) * w,
                      std::abs(found->box.right() - drawn.right()) * w,
                      std::abs(found->box.top() - drawn.top()) * h,
                      std::abs(found->box.bottom() - drawn.bottom()) * h })
            / h;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    imaging::initialise();
    int runs = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());

    const char *cost_target = "garment detection, CPU per 20 MP photo, decode included";
    const char *found_target = "garment found within 2 % of the photo's height";
    bench::Verdicts verdicts;
    verdicts.expect(cost_target);
    verdicts.expect(found_target);

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::printf("no temporary folder\n");
        return verdicts.finish();
    }
    const int width = 4000, height = 5000;
    std::vector<Photo> photos {
        { "white tee on white", QColor(250, 250, 250), QColor(236, 236, 234), {}, {} },
        { "navy tee on grey", QColor(25, 35, 80), QColor(140, 140, 140), {}, {} },
    };
    for (size_t i = 0; i < photos.size(); ++i) {
        photos[i].path = folder.filePath(QStringLiteral("photo_%1.jpg").arg(i));
        if (!write_photo(&photos[i], width, height)) {
            std::printf("could not write %s\n", qPrintable(photos[i].path));
            return verdicts.finish();
        }
    }
    std::printf("%zu photos of %d x %d (%.0f MP), %d runs each; search side %d px\n", photos.size(),
                width, height, width * double(height) / 1e6, runs, garment_detect::SEARCH_SIDE);

    double worst_total = -1, worst_error = -1;
    bool all_read = true;
    for (const Photo &photo : photos) {
        std::vector<double> decode_ms, total_ms, search_ms;
        double error = 1;
        for (int run = 0; run < runs; ++run) {
            // The reference: the reduced decode alone.
            double start = process_cpu_ms();
            const QImage reference
                    = imaging::read_thumbnail(photo.path, garment_detect::SEARCH_SIDE);
            decode_ms.push_back(process_cpu_ms() - start);
            // The detection: the same decode, then the search.
            start = process_cpu_ms();
            const QImage small = imaging::read_thumbnail(photo.path, garment_detect::SEARCH_SIDE);
            const double decoded = process_cpu_ms();
            const auto found = garment_detect::find_garment(small);
            const double end = process_cpu_ms();
            total_ms.push_back(end - start);
            search_ms.push_back(end - decoded);
            all_read = all_read && !reference.isNull() && !small.isNull();
            error = box_error(found, photo.drawn, QSize(width, height));
        }
        const double decode = median(decode_ms), total = median(total_ms);
        std::printf("%-20s reduced decode %6.1f ms, decode and search %6.1f ms (search %5.1f "
                    "ms), %.2fx the decode; box off by %.2f %% of the height\n",
                    photo.name, decode, total, median(search_ms), total / std::max(decode, 0.01),
                    error * 100);
        worst_total = std::max(worst_total, total);
        worst_error = std::max(worst_error, error);
    }
    std::printf("%s: %.1f ms (at most %.0f): %s\n", cost_target, worst_total, TARGET_MS,
                verdicts.check(cost_target, all_read && bench::is_figure(worst_total),
                               worst_total <= TARGET_MS));
    std::printf("%s: worst %.2f %%: %s\n", found_target, worst_error * 100,
                verdicts.check(found_target, all_read, worst_error <= 0.02));
    return verdicts.finish();
}

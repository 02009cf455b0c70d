/*
 * Finds the colour of a garment in a photo and judges how readable a logo would be on it.
 * block_means averages the photo into a coarse grid of blocks whose side comes from sample_block;
 * garment_colour then takes the blocks whose centres fall inside a rotated box, mapped into block
 * units by blocks_under, and returns their per-channel median, worked out in linear light.
 * readable_share counts the share of a logo's opaque pixels whose contrast ratio against that
 * colour reaches GRAPHICS_CONTRAST. choose compares those shares for the two logo variants. Every
 * colour step shares the one linear table built on first use.
 */
#include "imaging/garment_contrast.h"

#include "imaging/vips_image.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace garment_contrast {

namespace {

// sRGB to linear light, by the 8-bit value.
const std::array<double, 256> &linear_table()
{
    // Built once on the first call, because a function-local static is initialised exactly once.
    // For example, 10 gives c ≈ 0.0392, which is at most 0.04045, so the linear value is about
    // 0.00304.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values {};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            values[size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return values;
    }();
    return table;
}

int to_srgb8(double linear)
{
    // Inverse of the table's curve; the clamp keeps results in 0 to 255 if the input is slightly
    // outside 0 to 1.
    const double c
            = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(c * 255.0)), 0, 255);
}

// Reorders `values` and needs it non-empty. For an even count, nth_element leaves only the smaller
// elements before `middle`, so their maximum is the lower middle value. For example, {4,1,3,2}
// gives upper 3, lower 2 and a median of 2.5.
double median_of(std::vector<double> &values)
{
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
    return (lower + upper) / 2.0;
}

} // namespace

double relative_luminance(QRgb colour)
{
    const auto &linear = linear_table();
    // The weights sum to 1, so white gives 1.0 and black gives 0.
    return 0.2126 * linear[size_t(qRed(colour))] + 0.7152 * linear[size_t(qGreen(colour))]
            + 0.0722 * linear[size_t(qBlue(colour))];
}

double contrast_ratio(double a, double b)
{
    // The result does not depend on argument order and runs from 1 for equal luminances to 21 for
    // white on black.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

int sample_block(QSize size)
{
    const int longer = std::max(size.width(), size.height());
    // Ceiling division, so a longer side of up to SAMPLE_SIDE gives blocks of 1, and SAMPLE_SIDE +
    // 1 gives blocks of 2.
    return std::max(1, (longer + SAMPLE_SIDE - 1) / SAMPLE_SIDE);
}

QSize block_grid(QSize size)
{
    if (size.isEmpty())
        return {};
    const int block = sample_block(size);
    // Ceiling division again, so the last row and column of blocks may be partial.
    return { (size.width() + block - 1) / block, (size.height() + block - 1) / block };
}

QImage block_means(const imaging::Image &photo, int block, QRect blocks)
{
    if (photo.is_null() || block < 1)
        return {};
    vips::VImage pixels = imaging::detail::pixels_of(photo);
    // Anything other than 8-bit pixels with three or more bands is converted, so the loop can read
    // red, green and blue as raw bytes.
    if (pixels.format() != VIPS_FORMAT_UCHAR || pixels.bands() < 3)
        pixels = imaging::detail::computed(imaging::detail::to_rgb8(pixels));
    const int width = pixels.width();
    const int height = pixels.height();
    // Clips the requested blocks to this image's own grid; an empty result yields a null image.
    blocks &= QRect(0, 0, (width + block - 1) / block, (height + block - 1) / block);
    if (blocks.isEmpty())
        return {};
    const auto *data = static_cast<const uchar *>(pixels.data());
    const size_t line = VIPS_IMAGE_SIZEOF_LINE(pixels.get_image());
    const int bands = pixels.bands();
    QImage out(blocks.size(), QImage::Format_RGB32);
    const int x_from = blocks.left() * block;
    const int x_to = std::min(width, (blocks.right() + 1) * block);
    // One red, green and blue total per block column, reset for each block row.
    std::vector<quint64> sums(size_t(blocks.width()) * 3);
    for (int by = blocks.top(); by <= blocks.bottom(); ++by) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y_from = by * block;
        const int y_to = std::min(height, y_from + block);
        for (int y = y_from; y < y_to; ++y) {
            const uchar *pixel = data + size_t(y) * line + size_t(x_from) * size_t(bands);
            quint64 *sum = sums.data();
            for (int x = x_from; x < x_to; sum += 3) {
                // One block's pixels of this row, summed in registers.
                const int end = std::min(x_to, x + block);
                // A row's part of one block is at most 255 times `block`, so 32 bits hold it.
                quint32 red = 0, green = 0, blue = 0;
                for (; x < end; ++x, pixel += bands) {
                    red += pixel[0];
                    green += pixel[1];
                    blue += pixel[2];
                }
                sum[0] += red;
                sum[1] += green;
                sum[2] += blue;
            }
        }
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(by - blocks.top()));
        for (int bx = blocks.left(); bx <= blocks.right(); ++bx) {
            // Counts the pixels actually inside edge blocks. With width 10 and block 4, block 2
            // spans only 2 columns. Adding count / 2 rounds the mean to the nearest value.
            const quint64 count = quint64(y_to - y_from)
                    * quint64(std::min(width, (bx + 1) * block) - bx * block);
            const quint64 *sum = sums.data() + size_t(bx - blocks.left()) * 3;
            row[bx - blocks.left()]
                    = qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                           int((sum[2] + count / 2) / count));
        }
    }
    return out;
}

QRect blocks_under(QSize grid, double scale, QPointF center, QSizeF size, double rotation)
{
    if (grid.isEmpty() || !(scale > 0) || size.isEmpty())
        return {};
    // Sizes and centre are multiplied by `scale` into block units. rotate takes degrees, and the
    // box's corners are rotated before being moved to the centre.
    const double half_w = size.width() * scale / 2.0;
    const double half_h = size.height() * scale / 2.0;
    QTransform onto_photo;
    onto_photo.translate(center.x() * scale, center.y() * scale);
    onto_photo.rotate(rotation);
    const QRectF bounds
            = onto_photo.map(QPolygonF(QRectF(-half_w, -half_h, 2 * half_w, 2 * half_h)))
                      .boundingRect();
    const int x0 = std::max(0, int(std::floor(bounds.left())));
    const int y0 = std::max(0, int(std::floor(bounds.top())));
    // Ceiling on the far edges keeps partly covered blocks; the indices are inclusive and clipped
    // to the grid.
    const int x1 = std::min(grid.width() - 1, int(std::ceil(bounds.right())));
    const int y1 = std::min(grid.height() - 1, int(std::ceil(bounds.bottom())));
    if (x0 > x1 || y0 > y1)
        return {};
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

std::optional<QRgb> garment_colour(const QImage &photo, double scale, QPointF center, QSizeF size,
                                   double rotation)
{
    return garment_colour(photo, QPoint(0, 0), photo.size(), scale, center, size, rotation);
}

std::optional<QRgb> garment_colour(const QImage &sample, QPoint origin, QSize grid, double scale,
                                   QPointF center, QSizeF size, double rotation)
{
    if (sample.isNull())
        return std::nullopt;
    // The box in the blocks' units, and the map from a block's centre into the box's own upright
    // frame, where it lies inside when within half the size each way.
    const QRect under
            = blocks_under(grid, scale, center, size, rotation) & QRect(origin, sample.size());
    if (under.isEmpty())
        return std::nullopt;
    QTransform into_box;
    // Points are moved by minus the centre first and then turned back, which undoes onto_photo.
    into_box.rotate(-rotation);
    into_box.translate(-center.x() * scale, -center.y() * scale);
    const double half_w = size.width() * scale / 2.0;
    const double half_h = size.height() * scale / 2.0;

    // ARGB32 is read as it is; its alpha is ignored here.
    const QImage rgb
            = sample.format() == QImage::Format_RGB32 || sample.format() == QImage::Format_ARGB32
            ? sample
            : sample.convertToFormat(QImage::Format_RGB32);
    const auto &linear = linear_table();
    std::vector<double> reds, greens, blues;
    for (int y = under.top(); y <= under.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y - origin.y()));
        for (int x = under.left(); x <= under.right(); ++x) {
            // Blocks inside the bounding rectangle but with their centre outside the rotated box
            // are skipped.
            const QPointF at = into_box.map(QPointF(x + 0.5, y + 0.5));
            if (std::abs(at.x()) > half_w || std::abs(at.y()) > half_h)
                continue;
            const QRgb pixel = line[x - origin.x()];
            reds.push_back(linear[size_t(qRed(pixel))]);
            greens.push_back(linear[size_t(qGreen(pixel))]);
            blues.push_back(linear[size_t(qBlue(pixel))]);
        }
    }
    if (reds.empty())
        return std::nullopt;
    // Each channel's median is taken on its own, so the result need not match any block's colour.
    return qRgb(to_srgb8(median_of(reds)), to_srgb8(median_of(greens)), to_srgb8(median_of(blues)));
}

std::optional<double> readable_share(const QImage &logo, QRgb garment)
{
    if (logo.isNull())
        return std::nullopt;
    // Converting to ARGB32 gives straight rather than premultiplied alpha, so qAlpha can be
    // compared with OPAQUE_ALPHA.
    const QImage argb = logo.format() == QImage::Format_ARGB32
            ? logo
            : logo.convertToFormat(QImage::Format_ARGB32);
    const double background = relative_luminance(garment);
    qint64 opaque = 0;
    qint64 readable = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < OPAQUE_ALPHA)
                continue;
            ++opaque;
            if (contrast_ratio(relative_luminance(line[x]), background) >= GRAPHICS_CONTRAST)
                ++readable;
        }
    }
    // A logo with no pixel at or above OPAQUE_ALPHA has no share.
    if (opaque == 0)
        return std::nullopt;
    return double(readable) / double(opaque);
}

Choice choose(double for_light_share, double for_dark_share, QRgb garment)
{
    Choice choice;
    choice.for_light_share = for_light_share;
    choice.for_dark_share = for_dark_share;
    // The higher share wins. On an exact tie, a garment lighter than EQUAL_CONTRAST_LUMINANCE
    // picks the variant for light garments.
    if (for_light_share != for_dark_share)
        choice.variant = for_light_share > for_dark_share ? Variant::ForLightGarments
                                                          : Variant::ForDarkGarments;
    else
        choice.variant = relative_luminance(garment) > EQUAL_CONTRAST_LUMINANCE
                ? Variant::ForLightGarments
                : Variant::ForDarkGarments;
    // Flagged when even the better share falls below LOW_CONTRAST_SHARE, whichever variant was
    // chosen.
    choice.low_contrast = std::max(for_light_share, for_dark_share) < LOW_CONTRAST_SHARE;
    return choice;
}

} // namespace garment_contrast

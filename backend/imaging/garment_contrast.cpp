#include "imaging/garment_contrast.h"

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
    const double c
            = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(c * 255.0)), 0, 255);
}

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
    return 0.2126 * linear[size_t(qRed(colour))] + 0.7152 * linear[size_t(qGreen(colour))]
            + 0.0722 * linear[size_t(qBlue(colour))];
}

double contrast_ratio(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::optional<QRgb> garment_colour(const QImage &photo, double scale, QPointF center, QSizeF size,
                                   double rotation)
{
    if (photo.isNull() || !(scale > 0) || size.isEmpty())
        return std::nullopt;
    // The box in the reduced photo's pixels, and the map from a pixel centre into the box's own
    // upright frame, where it lies inside when within half the size each way.
    QTransform into_box;
    into_box.rotate(-rotation);
    into_box.translate(-center.x() * scale, -center.y() * scale);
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
    const int x1 = std::min(photo.width() - 1, int(std::ceil(bounds.right())));
    const int y1 = std::min(photo.height() - 1, int(std::ceil(bounds.bottom())));
    if (x0 > x1 || y0 > y1)
        return std::nullopt;

    const QImage rgb
            = photo.format() == QImage::Format_RGB32 || photo.format() == QImage::Format_ARGB32
            ? photo
            : photo.convertToFormat(QImage::Format_RGB32);
    const auto &linear = linear_table();
    std::vector<double> reds, greens, blues;
    for (int y = y0; y <= y1; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = x0; x <= x1; ++x) {
            const QPointF at = into_box.map(QPointF(x + 0.5, y + 0.5));
            if (std::abs(at.x()) > half_w || std::abs(at.y()) > half_h)
                continue;
            const QRgb pixel = line[x];
            reds.push_back(linear[size_t(qRed(pixel))]);
            greens.push_back(linear[size_t(qGreen(pixel))]);
            blues.push_back(linear[size_t(qBlue(pixel))]);
        }
    }
    if (reds.empty())
        return std::nullopt;
    return qRgb(to_srgb8(median_of(reds)), to_srgb8(median_of(greens)), to_srgb8(median_of(blues)));
}

std::optional<double> readable_share(const QImage &logo, QRgb garment)
{
    if (logo.isNull())
        return std::nullopt;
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
    if (opaque == 0)
        return std::nullopt;
    return double(readable) / double(opaque);
}

Choice choose(double for_light_share, double for_dark_share, QRgb garment)
{
    Choice choice;
    choice.for_light_share = for_light_share;
    choice.for_dark_share = for_dark_share;
    if (for_light_share != for_dark_share)
        choice.variant = for_light_share > for_dark_share ? Variant::ForLightGarments
                                                          : Variant::ForDarkGarments;
    else
        choice.variant = relative_luminance(garment) > EQUAL_CONTRAST_LUMINANCE
                ? Variant::ForLightGarments
                : Variant::ForDarkGarments;
    choice.low_contrast = std::max(for_light_share, for_dark_share) < LOW_CONTRAST_SHARE;
    return choice;
}

} // namespace garment_contrast

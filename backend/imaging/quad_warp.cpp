#include "imaging/quad_warp.h"
#include "imaging/vips_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace imaging {

using vips::VError;
using vips::VImage;

QPointF Homography::map(QPointF p) const
{
    const double w = m[6] * p.x() + m[7] * p.y() + m[8];
    return { (m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w };
}

std::optional<Homography> Homography::inverted() const
{
    const auto &a = m;
    // The adjugate; the determinant only decides whether there is an inverse and scales it.
    Homography inverse;
    inverse.m = { a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                  a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                  a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3] };
    const double det = a[0] * inverse.m[0] + a[1] * inverse.m[3] + a[2] * inverse.m[6];
    if (!std::isfinite(det) || det == 0.0)
        return std::nullopt;
    for (double &v : inverse.m)
        v /= det;
    return inverse;
}

namespace {

double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

std::optional<Homography> rectangle_to_quad(QSizeF size, const std::array<QPointF, 4> &corners)
{
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF p = corners[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return std::nullopt;
        // Three corners on a line leave the map without an inverse.
        if (cross(corners[(i + 1) % 4] - p, corners[(i + 3) % 4] - p) == 0.0)
            return std::nullopt;
    }
    const auto [x0, y0] = std::pair(corners[0].x(), corners[0].y());
    const auto [x1, y1] = std::pair(corners[1].x(), corners[1].y());
    const auto [x2, y2] = std::pair(corners[2].x(), corners[2].y());
    const auto [x3, y3] = std::pair(corners[3].x(), corners[3].y());
    // The unit square onto the corners (Heckbert's construction), then the rectangle onto the
    // unit square.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    double g = 0.0;
    double h = 0.0;
    if (sx != 0.0 || sy != 0.0) {
        const double dx1 = x1 - x2;
        const double dx2 = x3 - x2;
        const double dy1 = y1 - y2;
        const double dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0.0)
            return std::nullopt;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
    }
    const double a = x1 - x0 + g * x1;
    const double b = x3 - x0 + h * x3;
    const double d = y1 - y0 + g * y1;
    const double e = y3 - y0 + h * y3;
    const double sw = 1.0 / size.width();
    const double sh = 1.0 / size.height();
    Homography map;
    map.m = { a * sw, b * sh, x0, d * sw, e * sh, y0, g * sw, h * sh, 1.0 };
    if (!map.inverted())
        return std::nullopt;
    return map;
}

QSize landing_size(const std::array<QPointF, 4> &corners)
{
    const auto length = [](QPointF d) { return std::hypot(d.x(), d.y()); };
    const double width = std::max(length(corners[1] - corners[0]), length(corners[2] - corners[3]));
    const double height
            = std::max(length(corners[3] - corners[0]), length(corners[2] - corners[1]));
    const auto side = [](double v) {
        return std::isfinite(v) ? int(std::clamp(std::ceil(v - 1e-9), 1.0, 1e9)) : 1;
    };
    return { side(width), side(height) };
}

namespace {

// The picture sampled: 8-bit RGBA with straight alpha, premultiplied as each pixel is read.
struct Source
{
    VImage image; // in memory; keeps `pixels` alive
    const unsigned char *pixels = nullptr;
    int width = 0;
    int height = 0;
    Homography back; // output coordinates to the picture's
};

// Catmull-Rom's weights for the four pixels around a point a fraction t (0 to 1) past the
// second, for t in 64ths of a pixel (libvips' bicubic interpolator takes t to the nearest 64th).
struct CubicWeights
{
    float w[VIPS_TRANSFORM_SCALE + 1][4];

    CubicWeights()
    {
        for (int i = 0; i <= VIPS_TRANSFORM_SCALE; ++i) {
            const double t = double(i) / VIPS_TRANSFORM_SCALE;
            const double t2 = t * t;
            const double t3 = t2 * t;
            w[i][0] = float(0.5 * (-t3 + 2.0 * t2 - t));
            w[i][1] = float(0.5 * (3.0 * t3 - 5.0 * t2 + 2.0));
            w[i][2] = float(0.5 * (-3.0 * t3 + 4.0 * t2 + t));
            w[i][3] = float(0.5 * (t3 - t2));
        }
    }

    // The weights for t, to the nearest 64th as libvips takes it.
    [[nodiscard]] const float *at(double t) const
    {
        const int doubled = int(t * 2 * VIPS_TRANSFORM_SCALE) & (VIPS_TRANSFORM_SCALE * 2 - 1);
        return w[(doubled + 1) >> 1];
    }
};

const CubicWeights &cubic_weights()
{
    static const CubicWeights weights;
    return weights;
}

// To the nearest level, clipped.
inline unsigned char to_byte(float v)
{
    return static_cast<unsigned char>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// One pixel premultiplied as libvips premultiplies: each colour times alpha over 255.
inline void premultiplied(const unsigned char *p, float out[4])
{
    const float alpha = p[3] / 255.0f;
    out[0] = p[0] * alpha;
    out[1] = p[1] * alpha;
    out[2] = p[2] * alpha;
    out[3] = p[3];
}

#if defined(__SSE2__)
inline __m128 premultiplied(const unsigned char *p)
{
    std::int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128 pixel = _mm_cvtepi32_ps(
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero));
    const __m128 alpha = _mm_mul_ps(_mm_shuffle_ps(pixel, pixel, _MM_SHUFFLE(3, 3, 3, 3)),
                                    _mm_set1_ps(1.0f / 255.0f));
    // Colours times alpha over 255, the alpha band (the last lane) times one.
    const __m128 colours = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 factor = _mm_or_ps(_mm_and_ps(colours, alpha), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    return _mm_mul_ps(pixel, factor);
}
#endif

// The four premultiplied bands at picture position (ix + 1 + fraction, iy + 1 + fraction): the
// sixteen pixels from (ix, iy), weighted; pixels beyond the picture count as transparent.
inline void sample(const Source &source, int ix, int iy, const float *wx, const float *wy,
                   float sum[4])
{
    const int w = source.width;
    const int h = source.height;
    const std::size_t stride = std::size_t(w) * 4;
    const unsigned char *pixels = source.pixels;
#if defined(__SSE2__)
    if (ix >= 0 && iy >= 0 && ix + 3 < w && iy + 3 < h) {
        __m128 total = _mm_setzero_ps();
        const unsigned char *line = pixels + std::size_t(iy) * stride + std::size_t(ix) * 4;
        for (int j = 0; j < 4; ++j, line += stride) {
            __m128 across = _mm_mul_ps(premultiplied(line), _mm_set1_ps(wx[0]));
            across = _mm_add_ps(across, _mm_mul_ps(premultiplied(line + 4), _mm_set1_ps(wx[1])));
            across = _mm_add_ps(across, _mm_mul_ps(premultiplied(line + 8), _mm_set1_ps(wx[2])));
            across = _mm_add_ps(across, _mm_mul_ps(premultiplied(line + 12), _mm_set1_ps(wx[3])));
            total = _mm_add_ps(total, _mm_mul_ps(across, _mm_set1_ps(wy[j])));
        }
        _mm_storeu_ps(sum, total);
        return;
    }
#endif
    sum[0] = sum[1] = sum[2] = sum[3] = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const int row = iy + j;
        if (row < 0 || row >= h)
            continue;
        const unsigned char *line = pixels + std::size_t(row) * stride;
        float across[4] = { 0, 0, 0, 0 };
        for (int i = 0; i < 4; ++i) {
            const int column = ix + i;
            if (column < 0 || column >= w)
                continue;
            float p[4];
            premultiplied(line + std::size_t(column) * 4, p);
            for (int b = 0; b < 4; ++b)
                across[b] += wx[i] * p[b];
        }
        for (int b = 0; b < 4; ++b)
            sum[b] += wy[j] * across[b];
    }
}

int generate(VipsRegion *out, void *, void *a, void *, gboolean *)
{
    const Source &source = *static_cast<const Source *>(a);
    const CubicWeights &weights = cubic_weights();
    const VipsRect wanted = out->valid;
    // The output image's pixel (0, 0) is the area's top-left pixel; its place in output
    // coordinates is folded into `back` by the caller.
    const auto &m = source.back.m;
    const double w = source.width;
    const double h = source.height;
    for (int y = wanted.top; y < wanted.top + wanted.height; ++y) {
        unsigned char *q = VIPS_REGION_ADDR(out, wanted.left, y);
        const double cy = y + 0.5;
        for (int x = wanted.left; x < wanted.left + wanted.width; ++x, q += 4) {
            const double cx = x + 0.5;
            const double wz = m[6] * cx + m[7] * cy + m[8];
            // Picture coordinates with pixel centres on whole numbers.
            const double u = (m[0] * cx + m[1] * cy + m[2]) / wz - 0.5;
            const double v = (m[3] * cx + m[4] * cy + m[5]) / wz - 0.5;
            if (!(wz > 0.0) || !(u > -2.0 && v > -2.0 && u < w + 1.0 && v < h + 1.0)) {
                std::memset(q, 0, 4);
                continue;
            }
            const double fu = std::floor(u);
            const double fv = std::floor(v);
            float sum[4];
            sample(source, int(fu) - 1, int(fv) - 1, weights.at(u - fu), weights.at(v - fv), sum);
            q[3] = to_byte(sum[3]);
            if (q[3] == 0) {
                std::memset(q, 0, 4);
                continue;
            }
            // As libvips takes premultiplying back: by the alpha the filter gave, overshoot
            // included, before the alpha itself is clipped.
            const float unpremultiply = 255.0f / sum[3];
            for (int b = 0; b < 3; ++b)
                q[b] = to_byte(sum[b] * unpremultiply);
        }
    }
    return 0;
}

} // namespace

Resampling resampling_with_margin(QSize logo, QSize wanted)
{
    // An axis that is reduced gets a margin beyond the reach of a Lanczos3 reduction (three
    // pixels of the copy), in the logo's pixels; one that is enlarged keeps its edges by copies,
    // as a turned logo's are, so that they stay as sharp as a turn's.
    const auto margin
            = [](int from, int to) { return to < from ? int(std::ceil(3.0 * from / to)) + 1 : 0; };
    Resampling copy;
    copy.margin
            = QSize(margin(logo.width(), wanted.width()), margin(logo.height(), wanted.height()));
    const QSize padded = logo + 2 * copy.margin;
    copy.size = QSize(
            std::max(1, int(std::lround(padded.width() * double(wanted.width()) / logo.width()))),
            std::max(1,
                     int(std::lround(padded.height() * double(wanted.height()) / logo.height()))));
    // The resize aligns the padded picture's outer edges, so every length in it scales alike.
    const double sx = double(copy.size.width()) / padded.width();
    const double sy = double(copy.size.height()) / padded.height();
    copy.logo = QRectF(copy.margin.width() * sx, copy.margin.height() * sy, logo.width() * sx,
                       logo.height() * sy);
    return copy;
}

Image pinned(const Image &image, const std::array<QPointF, 4> &corners, QRect area)
{
    if (image.is_null() || area.isEmpty())
        return {};
    const QSize landing = landing_size(corners);
    if (!rectangle_to_quad(QSizeF(landing), corners))
        return {};
    try {
        VImage in = detail::pixels_of(image);
        if (in.bands() == 3)
            in = in.bandjoin_const({ 255 });
        // Brought to about the size it lands at, as a turned logo is fitted before it turns: the
        // map alone does not filter a reduction, and an enlargement made here keeps the edges
        // as soft as a turn's, not as soft as the enlargement is large.
        // A corner dragged far beyond the output would ask for a copy far larger than anything
        // shown: it is held to the larger of the logo and twice the area, in pixels.
        QSize size = landing;
        const double budget = std::max(
                { double(in.width()) * in.height(), 2.0 * area.width() * area.height(), 1.0 });
        const double wanted = double(size.width()) * size.height();
        if (wanted > budget) {
            const double factor = std::sqrt(budget / wanted);
            size = QSize(std::max(1, int(size.width() * factor)),
                         std::max(1, int(size.height() * factor)));
        }
        // Where the logo lies in the copy sampled: all of it, unless it was resized.
        QRectF placed(0, 0, in.width(), in.height());
        if (size != QSize(in.width(), in.height())) {
            const Resampling copy = resampling_with_margin(QSize(in.width(), in.height()), size);
            in = in.embed(copy.margin.width(), copy.margin.height(),
                          in.width() + 2 * copy.margin.width(),
                          in.height() + 2 * copy.margin.height(),
                          VImage::option()->set("extend", VIPS_EXTEND_BLACK));
            in = detail::resized(in, copy.size.width(), copy.size.height());
            placed = copy.logo;
        }
        in = detail::computed(in);

        auto source = std::make_unique<Source>();
        source->width = in.width();
        source->height = in.height();
        const std::optional<Homography> forward = rectangle_to_quad(placed.size(), corners);
        if (!forward)
            return {};
        const std::optional<Homography> back = forward->inverted();
        if (!back)
            return {};
        // Output pixel (x, y) of the area is (x + left, y + top) of the whole output, and the
        // logo's (u, v) is (u + placed.left, v + placed.top) of the copy.
        Homography shifted = *back;
        auto &r = shifted.m;
        for (int row = 0; row < 3; ++row) {
            r[std::size_t(row * 3 + 2)] += r[std::size_t(row * 3)] * area.left()
                    + r[std::size_t(row * 3 + 1)] * area.top();
        }
        for (std::size_t column = 0; column < 3; ++column) {
            r[column] += placed.left() * r[6 + column];
            r[3 + column] += placed.top() * r[6 + column];
        }
        source->back = shifted;
        source->image = in;
        source->pixels = static_cast<const unsigned char *>(in.data());
        if (!source->pixels)
            return {};
        const VImage like
                = VImage::black(area.width(), area.height(), VImage::option()->set("bands", 4))
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const VImage out = detail::generated_image(like, VIPS_DEMAND_STYLE_SMALLTILE,
                                                   std::move(source), nullptr, generate, nullptr);
        return detail::materialise(out);
    } catch (const VError &) {
        return {};
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace imaging

/*
 * Maps a picture onto any convex or concave quadrilateral by a projective map. rectangle_to_quad()
 * builds the map from the picture's rectangle to four corners, in the order top-left, top-right,
 * bottom-right, bottom-left. landing_size() picks the resolution the picture is resampled to
 * first. pinned() then premultiplies that picture into floats and hands them, with the inverted
 * map, to a libvips image whose generate() pulls each output pixel back into the picture and
 * samples it with Catmull-Rom weights. Only `area` of the output plane is made, and whatever the
 * quad does not cover is transparent.
 */
#include "imaging/perspective.h"
#include "imaging/vips_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging {

using vips::VError;
using vips::VImage;

QPointF Homography::map(QPointF p) const
{
    // Row-major 3 x 3 matrix on (x, y, 1); the third row gives the projective divisor, which is
    // zero for points on the map's vanishing line and yields infinities there.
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
    // Cofactor expansion along the first row, reusing the adjugate's first column; NaN or infinite
    // entries also leave no inverse.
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
    // Written as !(v > 0) so that NaN sizes are refused along with zero and negative ones.
    if (!(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF p = corners[i];
        // Corner i is tested against its two neighbours, so over the four passes each corner is
        // checked once.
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
    // Both sums are zero exactly when the corners form a parallelogram; g and h then stay zero and
    // the map is affine.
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
    // For the unit square (0,0), (1,0), (1,1), (0,1) landing on corners 0 to 3: at (1, 0), x = (a
    // + x0) / (g + 1) = x1.
    const double a = x1 - x0 + g * x1;
    const double b = x3 - x0 + h * x3;
    const double d = y1 - y0 + g * y1;
    const double e = y3 - y0 + h * y3;
    // Dividing the first two columns scales the rectangle's width and height down to the unit
    // square. Example: size 10 x 10 onto (0,0), (10,0), (10,10), (0,10) gives sx = sy = 0, a = e =
    // 10, b = d = 0, so the matrix is the identity.
    const double sw = 1.0 / size.width();
    const double sh = 1.0 / size.height();
    Homography map;
    map.m = { a * sw, b * sh, x0, d * sw, e * sh, y0, g * sw, h * sh, 1.0 };
    // Rounding can still leave a singular matrix; callers rely on every returned map having an
    // inverse.
    if (!map.inverted())
        return std::nullopt;
    return map;
}

QSize landing_size(const std::array<QPointF, 4> &corners)
{
    const auto length = [](QPointF d) { return std::hypot(d.x(), d.y()); };
    // The longer of each pair of opposite edges, so no side of the quad gets fewer source pixels
    // than it shows. Example: corners (0,0), (100,0), (120,50), (0,40) give width max(100, 120) =
    // 120 and height max(40, 53.85) = 54.
    const double width = std::max(length(corners[1] - corners[0]), length(corners[2] - corners[3]));
    const double height
            = std::max(length(corners[3] - corners[0]), length(corners[2] - corners[1]));
    const auto side = [](double v) {
        // The 1e-9 keeps a length a rounding error above a whole number from gaining a pixel;
        // sides are at least 1, and a non-finite length gives 1.
        return std::isfinite(v) ? int(std::clamp(std::ceil(v - 1e-9), 1.0, 1e9)) : 1;
    };
    return { side(width), side(height) };
}

namespace {

// The picture sampled, premultiplied, four floats a pixel.
struct Source
{
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
    Homography back; // output coordinates to the picture's
};

// Catmull-Rom's weights for the four pixels around a point `t` (0 to 1) past the second.
inline void cubic_weights(double t, float w[4])
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    // The four weights sum to 1 for any t; at t = 0 they are (0, 1, 0, 0), so a sample on a pixel
    // centre returns that pixel exactly.
    w[0] = float(0.5 * (-t3 + 2.0 * t2 - t));
    w[1] = float(0.5 * (3.0 * t3 - 5.0 * t2 + 2.0));
    w[2] = float(0.5 * (-3.0 * t3 + 4.0 * t2 + t));
    w[3] = float(0.5 * (t3 - t2));
}

inline unsigned char to_byte(float v)
{
    // Rounds to nearest after clamping; Catmull-Rom overshoots past 0 and 255 at sharp edges.
    return static_cast<unsigned char>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

int generate(VipsRegion *out, void *, void *a, void *, gboolean *)
{
    const Source &source = *static_cast<const Source *>(a);
    const VipsRect wanted = out->valid;
    // The output image's pixel (0, 0) is the area's top-left pixel; its place in output
    // coordinates is folded into `back` by the caller.
    const auto &m = source.back.m;
    const int w = source.width;
    const int h = source.height;
    const std::size_t stride = std::size_t(w) * 4;
    const float *pixels = source.pixels.data();
    for (int y = wanted.top; y < wanted.top + wanted.height; ++y) {
        unsigned char *q = VIPS_REGION_ADDR(out, wanted.left, y);
        const double cy = y + 0.5;
        for (int x = wanted.left; x < wanted.left + wanted.width; ++x, q += 4) {
            const double cx = x + 0.5;
            // The output pixel's centre is mapped back through the homography.
            const double wz = m[6] * cx + m[7] * cy + m[8];
            // Picture coordinates with pixel centres on whole numbers.
            const double u = (m[0] * cx + m[1] * cy + m[2]) / wz - 0.5;
            const double v = (m[3] * cx + m[4] * cy + m[5]) / wz - 0.5;
            // Points behind the projection (divisor not positive, or NaN) are transparent. So are
            // points beyond these bounds, where each of the four taps either way falls outside the
            // picture or carries zero weight.
            if (!(wz > 0.0) || !(u > -2.0 && v > -2.0 && u < w + 1.0 && v < h + 1.0)) {
                std::memset(q, 0, 4);
                continue;
            }
            const double fu = std::floor(u);
            const double fv = std::floor(v);
            // Taps run from floor - 1 to floor + 2, with t the fraction past floor.
            const int ix = int(fu) - 1;
            const int iy = int(fv) - 1;
            float wx[4];
            float wy[4];
            cubic_weights(u - fu, wx);
            cubic_weights(v - fv, wy);
            float sum[4] = { 0, 0, 0, 0 };
            for (int j = 0; j < 4; ++j) {
                const int row = iy + j;
                // Taps outside the picture add nothing, so the picture's edges fade into
                // transparency over the kernel's reach.
                if (row < 0 || row >= h)
                    continue;
                const float *line = pixels + std::size_t(row) * stride;
                float across[4] = { 0, 0, 0, 0 };
                for (int i = 0; i < 4; ++i) {
                    const int column = ix + i;
                    if (column < 0 || column >= w)
                        continue;
                    const float *p = line + std::size_t(column) * 4;
                    for (int b = 0; b < 4; ++b)
                        across[b] += wx[i] * p[b];
                }
                for (int b = 0; b < 4; ++b)
                    sum[b] += wy[j] * across[b];
            }
            // Alpha is clamped before unpremultiplying, so overshoot cannot produce a negative or
            // oversized divisor.
            const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
            q[3] = to_byte(alpha);
            // Alpha that rounds to zero gives a fully zero pixel rather than dividing by a tiny
            // value.
            if (q[3] == 0) {
                std::memset(q, 0, 4);
                continue;
            }
            const float unpremultiply = 255.0f / alpha;
            for (int b = 0; b < 3; ++b)
                q[b] = to_byte(sum[b] * unpremultiply);
        }
    }
    return 0;
}

} // namespace

Image pinned(const Image &image, const std::array<QPointF, 4> &corners, QRect area)
{
    if (image.is_null() || area.isEmpty())
        return {};
    // Null for a null picture, an empty area, or corners with no invertible map.
    const QSize landing = landing_size(corners);
    if (!rectangle_to_quad(QSizeF(landing), corners))
        return {};
    try {
        VImage in = detail::pixels_of(image);
        // The premultiplying loop below reads four bytes a pixel.
        if (in.bands() == 3)
            in = in.bandjoin_const({ 255 });
        // Brought to about the size it lands at, as a turned logo is fitted before it turns: the
        // map alone does not filter a reduction, and an enlargement made here keeps the edges
        // as soft as a turn's, not as soft as the enlargement is large.
        if (landing != QSize(in.width(), in.height()))
            in = detail::resized(in, landing.width(), landing.height());
        in = detail::computed(in);

        auto source = std::make_unique<Source>();
        source->width = in.width();
        source->height = in.height();
        // Built from the picture's actual size after resizing, so the map matches the pixels
        // sampled.
        const std::optional<Homography> forward
                = rectangle_to_quad(QSizeF(source->width, source->height), corners);
        if (!forward)
            return {};
        const std::optional<Homography> back = forward->inverted();
        if (!back)
            return {};
        // Output pixel (x, y) of the area is (x + left, y + top) of the whole output.
        Homography shifted = *back;
        // Adding left times the first column and top times the second to the third column makes
        // back(x + left, y + top) equal shifted(x, y), the w row included.
        for (int row = 0; row < 3; ++row) {
            auto &r = shifted.m;
            r[std::size_t(row * 3 + 2)] += r[std::size_t(row * 3)] * area.left()
                    + r[std::size_t(row * 3 + 1)] * area.top();
        }
        source->back = shifted;
        const auto *bytes = static_cast<const unsigned char *>(in.data());
        const std::size_t count = std::size_t(source->width) * std::size_t(source->height);
        source->pixels.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char *p = bytes + i * 4;
            const float alpha = p[3];
            float *to = source->pixels.data() + i * 4;
            // Premultiplied as libvips premultiplies: colour times alpha over 255.
            to[0] = p[0] * alpha / 255.0f;
            to[1] = p[1] * alpha / 255.0f;
            to[2] = p[2] * alpha / 255.0f;
            to[3] = alpha;
        }
        // A 4-band 8-bit sRGB template of the area's size, giving the generated image its shape
        // and format.
        const VImage like
                = VImage::black(area.width(), area.height(), VImage::option()->set("bands", 4))
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // No per-thread state: every thread reads the same Source, which generate() never writes.
        // The Source's ownership passes to the generated image.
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

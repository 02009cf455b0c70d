// Printing layers onto the photo: Flat through the integer "over" of layering.cpp; anything else
// (Fabric, or an opacity below 100 %) by the pass below over the part of the photo the layer
// reaches, while the photo streams.

#include "imaging/fabric.h"
#include "imaging/fabric_pipeline.h"

#include <sys/mman.h>

#ifdef __SSE2__
#    include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace imaging {

double fold_shift_limit(QSize print, double fabric)
{
    const int shorter = std::max(0, std::min(print.width(), print.height()));
    return std::clamp(fabric, 0.0, 1.0) * FABRIC_FOLD_SHIFT * shorter;
}

double fold_smoothing(QSize print)
{
    const int shorter = std::max(0, std::min(print.width(), print.height()));
    return std::max(1.0, FABRIC_SMOOTHING * shorter);
}

namespace detail {

using vips::VImage;

namespace {

// ---- The finish ----

QRect rect_of(const Layer &layer)
{
    const QSize size = !layer.fitted.isEmpty() ? layer.fitted
            : layer.pending.valid()            ? layer.size
                                               : layer.image.size();
    return { layer.x, layer.y, size.width(), size.height() };
}

// A memory image's pixel at (x, y). Each call checks the image's type: take a row's address
// once, not a pixel's.
inline uchar *pixel_at(const VImage &image, int x, int y)
{
    return VIPS_IMAGE_ADDR(image.get_image(), x, y);
}

// Where row `y` of the photo starts (its pixel at x = 0).
using RowOf = std::function<const uchar *(int y)>;
// Where pixel (x, y) of what is being printed on lies.
using PixelOf = std::function<uchar *(int x, int y)>;

// Runs `rows(top, bottom)` over [top, bottom) split between a few threads.
void in_parallel(int top, int bottom, const std::function<void(int, int)> &rows)
{
    const int count = std::clamp(vips_concurrency_get(), 1, 4);
    const int height = bottom - top;
    if (count == 1 || height < 16 * count) {
        rows(top, bottom);
        return;
    }
    std::vector<std::thread> helpers;
    for (int i = 1; i < count; ++i)
        helpers.emplace_back(rows, top + height * i / count, top + height * (i + 1) / count);
    rows(top, top + height / count);
    for (std::thread &helper : helpers)
        helper.join();
}

// std::clamp on values, as the four-at-a-time path below clamps (the larger, then the smaller).
inline float between(float value, float low, float high)
{
    value = value < low ? low : value;
    return value > high ? high : value;
}

// Adds `count` bytes to as many sums.
inline void add_bytes(std::uint32_t *sums, const uchar *bytes, std::size_t count)
{
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const __m128i low = _mm_unpacklo_epi8(sixteen, zero);
        const __m128i high = _mm_unpackhi_epi8(sixteen, zero);
        const __m128i widened[4]
                = { _mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                    _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero) };
        for (int j = 0; j < 4; ++j) {
            auto *at = reinterpret_cast<__m128i *>(sums + i + 4 * std::size_t(j));
            _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), widened[j]));
        }
    }
#endif
    for (; i < count; ++i)
        sums[i] += bytes[i];
}

// A pixel's brightness (0.2126 R + 0.7152 G + 0.0722 B), in ten-thousandths of a level.
inline int brightness_e4(const uchar *p)
{
    return 2126 * p[0] + 7152 * p[1] + 722 * p[2];
}

// The photo's brightness over `wide` smoothed by a Gaussian of `sigma`, kept small: it is made
// at a fraction of the size where the smoothing is wide (sigma of 4 pixels or more: the result is
// smooth, and this costs a tenth) and read back bilinear, a row at a time. Also the mean
// brightness over `under`.
class SmoothedBrightness
{
public:
    SmoothedBrightness(const RowOf &photo_row, int bands, const QRect &wide, const QRect &under,
                       double sigma)
        : wide(wide), step(std::max(1, int(sigma / 2.0)))
    {
        const int sw = (wide.width() + step - 1) / step;
        const int sh = (wide.height() + step - 1) / step;
        std::vector<float> sums(std::size_t(sw) * std::size_t(sh), 0.0f);
        std::vector<double> under_sums(std::size_t(sh), 0.0);
        const int under_from = under.left() - wide.left();
        const int under_to = under.right() - wide.left();
        // Each row of cells on a thread of its own: they share nothing. Each byte of the rows is
        // summed down the cell's rows first, then across each cell; the print's rows also on
        // their own where a row of cells holds only some of them. The colours are summed in
        // integers, and a sum of colours is turned into a brightness once.
        const auto brightness_of = [](const std::uint64_t *sum) {
            return 0.2126 * double(sum[0]) + 0.7152 * double(sum[1]) + 0.0722 * double(sum[2]);
        };
        const std::size_t row_bytes = std::size_t(wide.width()) * std::size_t(bands);
        in_parallel(0, sh, [&](int first, int last) {
            std::vector<std::uint32_t> down(row_bytes), down_under(row_bytes);
            for (int cy = first; cy < last; ++cy) {
                const int y_from = wide.top() + cy * step;
                const int y_end = std::min(wide.bottom() + 1, y_from + step);
                const int under_rows = std::max(
                        0, std::min(y_end, under.bottom() + 1) - std::max(y_from, under.top()));
                const bool some_under = under_rows > 0 && under_rows < y_end - y_from;
                std::fill(down.begin(), down.end(), 0);
                if (some_under)
                    std::fill(down_under.begin(), down_under.end(), 0);
                for (int y = y_from; y < y_end; ++y) {
                    const uchar *row = photo_row(y) + std::size_t(wide.left()) * std::size_t(bands);
                    add_bytes(down.data(), row, row_bytes);
                    if (some_under && y >= under.top() && y <= under.bottom())
                        add_bytes(down_under.data(), row, row_bytes);
                }
                const auto colours_of = [&](const std::uint32_t *sums, int from, int to) {
                    std::uint64_t colours[3] = { 0, 0, 0 };
                    const std::uint32_t *p = sums + std::size_t(from) * std::size_t(bands);
                    for (int x = from; x < to; ++x, p += bands) {
                        colours[0] += p[0];
                        colours[1] += p[1];
                        colours[2] += p[2];
                    }
                    return brightness_of(colours);
                };
                float *cells = sums.data() + std::size_t(cy) * std::size_t(sw);
                for (int cx = 0; cx < sw; ++cx)
                    cells[cx] = float(colours_of(down.data(), cx * step,
                                                 std::min(wide.width(), (cx + 1) * step)));
                if (under_rows > 0)
                    under_sums[std::size_t(cy)] = colours_of(
                            some_under ? down_under.data() : down.data(), under_from, under_to + 1);
            }
        });
        double under_sum = 0.0;
        for (const double sum : under_sums)
            under_sum += sum;
        mean = under_sum / (double(under.width()) * under.height());
        for (int cy = 0; cy < sh; ++cy)
            for (int cx = 0; cx < sw; ++cx) {
                const int w = std::min(step, wide.width() - cx * step);
                const int h = std::min(step, wide.height() - cy * step);
                sums[std::size_t(cy) * std::size_t(sw) + std::size_t(cx)] /= float(w * h);
            }
        small = VImage::new_from_memory(sums.data(), sums.size() * sizeof(float), sw, sh, 1,
                                        VIPS_FORMAT_FLOAT)
                        .gaussblur(sigma / step,
                                   VImage::option()->set("precision", VIPS_PRECISION_FLOAT))
                        .cast(VIPS_FORMAT_FLOAT)
                        .copy_memory();
        if (small.width() != sw || small.height() != sh)
            throw vips::VError("printing: the smoothed brightness came out in another size");
        cells = reinterpret_cast<const float *>(pixel_at(small, 0, 0));
        small_width = sw;
        small_height = sh;
        // Each cell stands for `step` pixels, centred on the middle of them.
        fx.resize(std::size_t(wide.width()));
        spans.assign(std::size_t(sw) + 1, wide.width());
        for (int x = wide.width() - 1; x >= 0; --x) {
            const double u = std::clamp((x - (step - 1) / 2.0) / step, 0.0, double(sw - 1));
            fx[std::size_t(x)] = float(u - int(u));
            spans[std::size_t(int(u))] = x;
        }
        // A cell no pixel starts from begins where the next one does.
        for (int c = sw - 1; c >= 0; --c)
            spans[std::size_t(c)] = std::min(spans[std::size_t(c)], spans[std::size_t(c) + 1]);
    }

    // Row `y` of the photo (clamped to the rows of `wide`), over the columns of `wide`; the
    // row of cells between is made in `scratch`.
    void row(int y, float *out, std::vector<float> &scratch) const
    {
        const int r = std::clamp(y - wide.top(), 0, wide.height() - 1);
        const double v = std::clamp((r - (step - 1) / 2.0) / step, 0.0, double(small_height - 1));
        const int y0 = int(v);
        const int y1 = std::min(small_height - 1, y0 + 1);
        const auto fy = float(v - y0);
        const float *a = cells + std::size_t(y0) * std::size_t(small_width);
        const float *b = cells + std::size_t(y1) * std::size_t(small_width);
        // The cells' values between the two rows, and how each changes to the next.
        scratch.resize(2 * std::size_t(small_width));
        float *between = scratch.data();
        float *change = between + small_width;
        for (int i = 0; i < small_width; ++i)
            between[i] = a[i] + (b[i] - a[i]) * fy;
        for (int i = 0; i + 1 < small_width; ++i)
            change[i] = between[i + 1] - between[i];
        change[small_width - 1] = 0.0f;
        const float *towards = fx.data();
        for (int c = 0; c < small_width; ++c) {
            const float value = between[c], slope = change[c];
            const int end = spans[std::size_t(c) + 1];
            for (int i = spans[std::size_t(c)]; i < end; ++i)
                out[i] = value + slope * towards[i];
        }
    }

    QRect wide;
    int step;
    double mean = 128.0;

private:
    VImage small; // the smoothed map, in memory
    const float *cells = nullptr;
    int small_width = 0;
    int small_height = 0;
    // The pixels whose centres lie from cell c's centre towards the next one's are
    // [spans[c], spans[c + 1]); fx says how far towards it each lies.
    std::vector<int> spans;
    std::vector<float> fx;
};

// The layer's pixels, waiting for them while they are being made, as a memory image with alpha.
VImage print_of(const Layer &layer)
{
    const Image made = layer.pending.valid() ? layer.pending.get() : layer.image;
    if (made.is_null())
        throw vips::VError("printing: a layer could not be made");
    // A layer given as the picture it is made from (Layer::fitted) is made here whole: a band
    // holds all of it anyway.
    const VImage pixels = layer.fitted.isEmpty()
            ? pixels_of(made)
            : resized(pixels_of(made), layer.fitted.width(), layer.fitted.height());
    const QSize size = rect_of(layer).size();
    if (pixels.width() != size.width() || pixels.height() != size.height())
        throw vips::VError("printing: a layer could not be made");
    if (pixels.format() == VIPS_FORMAT_UCHAR && pixels.bands() == 4 && layer.fitted.isEmpty())
        return pixels;
    VImage out = pixels.format() == VIPS_FORMAT_UCHAR ? pixels : pixels.cast(VIPS_FORMAT_UCHAR);
    if (out.bands() == 3)
        out = out.bandjoin_const({ 255.0 });
    if (out.bands() != 4)
        throw vips::VError("printing: a layer must have 3 or 4 bands");
    return out.copy_memory();
}

// Where a pixel takes the print from is counted in SUBPIXELS-ths of a pixel; its shading in
// GAIN_UNIT-ths.
constexpr int SUBPIXEL_BITS = 7;
constexpr int SUBPIXELS = 1 << SUBPIXEL_BITS;
constexpr int GAIN_BITS = 12;
constexpr int GAIN_UNIT = 1 << GAIN_BITS;
// A bilinear sum of a byte times its weights: the weights of a sample add up to SUBPIXELS^2.
constexpr int WEIGHTS = SUBPIXELS * SUBPIXELS;
// A full coverage (alpha 255 with all the weights) in the same units.
constexpr std::uint32_t WHOLE = 255u * WEIGHTS;

// The print sampled where the folds move it and laid over a row, one pixel at a time, in
// integers.
struct Sampling
{
    // 4 bands, straight alpha, inside a transparent border wide enough that every place a pixel
    // takes the print from, and the pixel right and below it, lie within it.
    const uchar *print = nullptr;
    std::size_t stride = 0;
    int mix = GAIN_UNIT; // the opacity

    // Onto `count` pixels of `d` (BANDS bands): the print's pixel at (xs[k], ys[k]) (in
    // SUBPIXELS-ths of a pixel from the border's corner), bilinear on premultiplied colours, its
    // colours times gains[k] (never past white at its own coverage), mixed by the opacity. At
    // the full opacity onto 3 bands, a pixel taken whole and unshaded gets "over"'s own bytes.
    template<int BANDS, bool OPAQUE>
    void print_row(uchar *d, const int *gains, const int *xs, const int *ys,
                   std::size_t count) const
    {
        const uchar *const source = print;
        const std::size_t line = stride;
        const std::int64_t opacity = mix;
        for (std::size_t k = 0; k < count; ++k, d += BANDS) {
            const int sx = xs[k];
            const int sy = ys[k];
            const int ix = sx & (SUBPIXELS - 1);
            const int iy = sy & (SUBPIXELS - 1);
            const uchar *p = source + std::size_t(sy >> SUBPIXEL_BITS) * line
                    + std::size_t(sx >> SUBPIXEL_BITS) * 4;
            const uchar *q = p + line;
            // A sum of products of bytes and weights stays below 2^31.
            const int a00 = p[3] * ((SUBPIXELS - ix) * (SUBPIXELS - iy));
            const int a10 = p[7] * (ix * (SUBPIXELS - iy));
            const int a01 = q[3] * ((SUBPIXELS - ix) * iy);
            const int a11 = q[7] * (ix * iy);
            const int covered = a00 + a10 + a01 + a11;
            if (covered == 0)
                continue; // nothing of the print here
            // Premultiplied and shaded, in 255 * WEIGHTS-ths of a level; written out for the
            // three colours, so that they stay in registers.
            const std::int64_t gain = gains[k];
            const std::int64_t white = std::int64_t(covered) * 255;
            const auto shaded = [&](int c) {
                const int sum = p[c] * a00 + p[c + 4] * a10 + q[c] * a01 + q[c + 4] * a11;
                return std::min((std::int64_t(sum) * gain) >> GAIN_BITS, white);
            };
            const std::int64_t colour[3] = { shaded(0), shaded(1), shaded(2) };
            if constexpr (BANDS == 3 && OPAQUE) {
                // Rounded to the nearest level: below 2^32 throughout.
                const std::uint32_t keep = WHOLE - std::uint32_t(covered);
                const auto laid = [&](int c) {
                    return uchar((std::uint32_t(colour[c]) + d[c] * keep + WHOLE / 2) / WHOLE);
                };
                const uchar r = laid(0), g = laid(1), b = laid(2);
                d[0] = r;
                d[1] = g;
                d[2] = b;
            } else if constexpr (BANDS == 3) {
                constexpr std::int64_t ALL = std::int64_t(WHOLE) * GAIN_UNIT;
                const std::int64_t keep = ALL - std::int64_t(covered) * opacity;
                for (int c = 0; c < 3; ++c)
                    d[c] = uchar((colour[c] * opacity + d[c] * keep + ALL / 2) / ALL);
            } else {
                // Onto straight alpha, in floats: colours 0 to 255, premultiplied.
                const float mixed_by = float(opacity) * (1.0f / float(GAIN_UNIT));
                const float cover = float(covered) * (1.0f / float(WHOLE)) * mixed_by; // 0 to 1
                const float keep = 1.0f - cover;
                const float base_alpha = float(d[3]);
                const float out_alpha = cover * 255.0f + base_alpha * keep;
                for (int c = 0; c < 3; ++c) {
                    const float mixed = float(colour[c]) * (mixed_by / float(WHOLE))
                            + float(d[c]) * base_alpha * (1.0f / 255.0f) * keep;
                    d[c] = uchar(std::clamp(out_alpha > 0.0f ? mixed * 255.0f / out_alpha : 0.0f,
                                            0.0f, 255.0f)
                                 + 0.5f);
                }
                d[3] = uchar(std::clamp(out_alpha, 0.0f, 255.0f) + 0.5f);
            }
        }
    }
};

// A layer ready to be printed onto any rows of the photo, in any order, from any thread.
//
// Flat: "over", the integer blend of layering.cpp. Otherwise the print is taken from where the
// folds move it (bilinear, on premultiplied colours, so that moved edges stay clean), shaded,
// mixed by the opacity and laid over what lies beneath, in one pass per pixel. The fabric's
// brightness is read from the photo before any layer: a print underneath is not fabric.
class PreparedPrint
{
public:
    // `bounds`: the rows of the photo that `photo_row` gives, at the photo's width.
    PreparedPrint(const Layer &layer, const QRect &bounds, const RowOf &photo_row, int bands)
        : print(print_of(layer)), at(layer.x, layer.y), finish(layer.finish)
    {
        const QSize size(print.width(), print.height());
        const QRect rect(at, size);
        const QRect under = rect & bounds;
        if (finish.is_flat() || under.isEmpty()) {
            area = under;
            return;
        }
        strength = std::clamp(finish.fabric, 0.0, 1.0);
        mix = int(std::lround(std::clamp(finish.opacity, 0.0, 1.0) * GAIN_UNIT));
        reach = float(fold_shift_limit(size, strength));
        const int margin = reach > 0.0f ? int(std::ceil(reach)) + 1 : 0;
        area = rect.adjusted(-margin, -margin, margin, margin) & bounds;
        // Every pixel of the area takes the print from within the margin and the folds' reach
        // around it, and the pixel right and below that: a transparent border so wide saves
        // looking at the print's edges.
        border = margin + int(std::ceil(reach)) + 2;
        print = print.embed(border, border, size.width() + 2 * border, size.height() + 2 * border,
                            VImage::option()->set("extend", VIPS_EXTEND_BLACK))
                        .copy_memory();
        if (strength > 0.0) {
            const double sigma = fold_smoothing(size);
            const int pad = int(std::ceil(3.0 * sigma)) + 2;
            smooth.emplace(photo_row, bands, area.adjusted(-pad, -pad, pad, pad) & bounds, under,
                           sigma);
        }
        const double m = std::max(smooth ? smooth->mean : 128.0, FABRIC_MIN_MEAN);
        mean = float(m);
        gain_scale = float(strength / m);
        low = float(1.0 - FABRIC_MAX_DARKENING * strength);
        high = float(1.0 + FABRIC_MAX_BRIGHTENING * strength);
        // Where the smoothed brightness changes across a crease the print follows it, at most
        // `reach` pixels; a change of a fifth of the mean over four sigmas moves it all.
        steepness = float(20.0 * fold_smoothing(size) / m);
    }

    // Prints onto rows [top, bottom) and columns [left, right) of what `target` gives (the
    // photo's pixels, or what earlier layers made of them), reading the photo through
    // `photo_row`.
    void print_rows(int top, int bottom, int left, int right, const PixelOf &target,
                    const RowOf &photo_row, int bands) const
    {
        top = std::max(top, area.top());
        bottom = std::min(bottom, area.bottom() + 1);
        left = std::max(left, area.left());
        right = std::min(right, area.right() + 1);
        if (top >= bottom || left >= right)
            return;
        const uchar *source = pixel_at(print, 0, 0);
        const std::size_t stride = VIPS_IMAGE_SIZEOF_LINE(print.get_image());
        if (finish.is_flat()) {
            for (int y = top; y < bottom; ++y)
                over_row(target(left, y), bands,
                         source + std::size_t(y - at.y()) * stride + std::size_t(left - at.x()) * 4,
                         4, right - left);
            return;
        }
        if (bands == 4)
            print_fabric<4>(top, bottom, left, right, target, photo_row);
        else
            print_fabric<3>(top, bottom, left, right, target, photo_row);
    }

private:
    template<int BANDS>
    void print_fabric(int top, int bottom, int left, int right, const PixelOf &target,
                      const RowOf &photo_row) const
    {
        Sampling sampling;
        sampling.print = pixel_at(print, 0, 0);
        sampling.stride = VIPS_IMAGE_SIZEOF_LINE(print.get_image());
        sampling.mix = mix;
        // Where each pixel of a row takes the print from, and its shading.
        const std::size_t count = std::size_t(right - left);
        std::vector<int> per_pixel(count * 3);
        int *gains = per_pixel.data(), *xs = gains + count, *ys = xs + count;
        std::vector<float> brightnesses(smooth ? count : 0);
        float *lit = brightnesses.data();
        // The smoothed brightness of the rows above, at and below the one printed, each with a
        // copy of its end pixels beyond its ends.
        const std::size_t ww = smooth ? std::size_t(smooth->wide.width()) : 0;
        std::vector<float> rows((ww + 2) * 3);
        std::vector<float> scratch;
        float *above = rows.data() + 1, *here = above + ww + 2, *below = here + ww + 2;
        const auto smooth_row = [&](int y, float *row) {
            smooth->row(y, row, scratch);
            row[-1] = row[0];
            row[ww] = row[ww - 1];
        };
        if (smooth) {
            smooth_row(top - 1, above);
            smooth_row(top, here);
        }
        // Locals, not members: the bytes written below may alias anything the compiler cannot
        // see is a local, which it would then read again for every pixel.
        const int first = smooth ? left - smooth->wide.left() : 0;
        const float m = mean, scale = gain_scale, lo = low, hi = high, steep = steepness,
                    shift = reach * float(SUBPIXELS);
        // The print's column of the row's first pixel, from the border's corner.
        const int x_first = (left - at.x() + border) * SUBPIXELS;
        const auto whole_gain = float(GAIN_UNIT);
        // Rounded to the nearest by truncating a positive number: std::lround is a call here.
        constexpr int ROUNDING = 1 << 16;
        const float rounding = float(ROUNDING) + 0.5f;
        for (int y = top; y < bottom; ++y) {
            const int y_print = (y - at.y() + border) * SUBPIXELS;
            if (smooth) {
                if (y > top) {
                    std::swap(above, here);
                    std::swap(here, below);
                }
                smooth_row(y + 1, below);
                const uchar *f = photo_row(y) + std::size_t(left) * BANDS;
                for (std::size_t k = 0; k < count; ++k, f += BANDS)
                    lit[k] = float(brightness_e4(f)) * 1e-4f;
                const float *at_up = above + first, *at_row = here + first,
                            *at_down = below + first;
                std::size_t k = 0;
#ifdef __SSE2__
                // Four pixels at once, as below.
                const __m128 m4 = _mm_set1_ps(m), scale4 = _mm_set1_ps(scale),
                             lo4 = _mm_set1_ps(lo), hi4 = _mm_set1_ps(hi),
                             steep4 = _mm_set1_ps(steep), shift4 = _mm_set1_ps(shift),
                             texture4 = _mm_set1_ps(TEXTURE), one4 = _mm_set1_ps(1.0f),
                             minus_one4 = _mm_set1_ps(-1.0f), half4 = _mm_set1_ps(0.5f),
                             rounding4 = _mm_set1_ps(rounding),
                             whole_gain4 = _mm_set1_ps(whole_gain);
                const __m128i rounded4 = _mm_set1_epi32(ROUNDING);
                const __m128i columns4 = _mm_set_epi32(3 * SUBPIXELS, 2 * SUBPIXELS, SUBPIXELS, 0);
                const __m128i y4 = _mm_set1_epi32(y_print);
                for (; k + 4 <= count; k += 4) {
                    const __m128 s = _mm_loadu_ps(at_row + k);
                    const __m128 shade = _mm_add_ps(
                            _mm_sub_ps(s, m4),
                            _mm_mul_ps(texture4, _mm_sub_ps(_mm_loadu_ps(lit + k), s)));
                    const __m128 gain = _mm_min_ps(
                            _mm_max_ps(_mm_add_ps(one4, _mm_mul_ps(shade, scale4)), lo4), hi4);
                    _mm_storeu_si128(
                            reinterpret_cast<__m128i *>(gains + k),
                            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(gain, whole_gain4), half4)));
                    const __m128 dx = _mm_mul_ps(
                            half4,
                            _mm_sub_ps(_mm_loadu_ps(at_row + k + 1), _mm_loadu_ps(at_row + k - 1)));
                    const __m128 dy = _mm_mul_ps(
                            half4, _mm_sub_ps(_mm_loadu_ps(at_down + k), _mm_loadu_ps(at_up + k)));
                    const auto moved = [&](__m128 slope) {
                        const __m128 limited = _mm_min_ps(
                                _mm_max_ps(_mm_mul_ps(slope, steep4), minus_one4), one4);
                        return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(
                                                     _mm_mul_ps(limited, shift4), rounding4)),
                                             rounded4);
                    };
                    const __m128i x4
                            = _mm_add_epi32(_mm_set1_epi32(x_first + int(k) * SUBPIXELS), columns4);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(xs + k),
                                     _mm_add_epi32(x4, moved(dx)));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(ys + k),
                                     _mm_add_epi32(y4, moved(dy)));
                }
#endif
                for (; k < count; ++k) {
                    const float s = at_row[k];
                    const float gain
                            = between(1.0f + (s - m + TEXTURE * (lit[k] - s)) * scale, lo, hi);
                    gains[k] = int(gain * whole_gain + 0.5f);
                    const float dx = 0.5f * (at_row[k + 1] - at_row[std::ptrdiff_t(k) - 1]);
                    const float dy = 0.5f * (at_down[k] - at_up[k]);
                    xs[k] = x_first + int(k) * SUBPIXELS
                            + (int(shift * between(dx * steep, -1.0f, 1.0f) + rounding) - ROUNDING);
                    ys[k] = y_print
                            + (int(shift * between(dy * steep, -1.0f, 1.0f) + rounding) - ROUNDING);
                }
            } else {
                for (std::size_t k = 0; k < count; ++k) {
                    gains[k] = GAIN_UNIT;
                    xs[k] = x_first + int(k) * SUBPIXELS;
                    ys[k] = y_print;
                }
            }
            uchar *d = target(left, y);
            if (mix == GAIN_UNIT)
                sampling.print_row<BANDS, true>(d, gains, xs, ys, count);
            else
                sampling.print_row<BANDS, false>(d, gains, xs, ys, count);
        }
    }

    static constexpr auto TEXTURE = float(FABRIC_TEXTURE);

    VImage print; // in memory, 4 bands
    QPoint at;
    PrintFinish finish;
    QRect area; // what it may write: its rectangle and the folds' margin, on the photo
    double strength = 0.0;
    int mix = GAIN_UNIT; // the opacity
    int border = 0; // the print's transparent border, when not Flat
    float reach = 0.0f; // the folds' largest shift, in pixels
    std::optional<SmoothedBrightness> smooth;
    float mean = 128.0f;
    float gain_scale = 0.0f;
    float low = 1.0f;
    float high = 1.0f;
    float steepness = 0.0f;
};

// The rows and columns of the photo a print at `rect` reads or writes: its rectangle, the
// margin its folds may move it by, and the reach of the smoothing around that. PreparedPrint
// reads nothing outside it.
QRect reach_of(const QRect &rect, const PrintFinish &finish, const QRect &bounds)
{
    const double strength = std::clamp(finish.fabric, 0.0, 1.0);
    const double shift = fold_shift_limit(rect.size(), strength);
    const int margin = shift > 0.0 ? int(std::ceil(shift)) + 1 : 0;
    const int pad = strength > 0.0 ? int(std::ceil(3.0 * fold_smoothing(rect.size()))) + 2 : 0;
    return rect.adjusted(-margin - pad, -margin - pad, margin + pad, margin + pad) & bounds;
}

bool rows_meet(const QRect &rect, int top, int bottom)
{
    return !rect.isEmpty() && rect.top() < bottom && rect.bottom() + 1 > top;
}

// A run of whole rows of the photo [top, bottom) that prints which are not Flat reach, with
// every layer that has a row in it, in their order. These rows are read together and held
// while they are printed; the rows outside every band stream through untouched.
struct Band
{
    int top = 0;
    int bottom = 0;
    QList<Layer> layers;
};

std::vector<Band> bands_of(const QList<Layer> &layers, const QRect &bounds)
{
    std::vector<std::pair<int, int>> rows;
    for (const Layer &layer : layers) {
        if (layer.finish.is_flat() || (!layer.pending.valid() && layer.image.is_null()))
            continue;
        const QRect reach = reach_of(rect_of(layer), layer.finish, bounds);
        if (!reach.isEmpty())
            rows.emplace_back(reach.top(), reach.bottom() + 1);
    }
    // Flat layers sharing a row with a band join it, and it grows to all their rows; bands that
    // then meet become one.
    for (bool grew = true; grew;) {
        grew = false;
        std::sort(rows.begin(), rows.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto &run : rows) {
            if (!merged.empty() && run.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, run.second);
            else
                merged.push_back(run);
        }
        rows = merged;
        for (auto &run : rows)
            for (const Layer &layer : layers) {
                const QRect rect = rect_of(layer) & bounds;
                if (!layer.finish.is_flat() || !rows_meet(rect, run.first, run.second))
                    continue;
                const int top = std::min(run.first, rect.top());
                const int bottom = std::max(run.second, rect.bottom() + 1);
                if (top != run.first || bottom != run.second) {
                    run = { top, bottom };
                    grew = true;
                }
            }
    }
    std::vector<Band> bands;
    for (const auto &[top, bottom] : rows) {
        Band band { top, bottom, {} };
        for (const Layer &layer : layers)
            if ((layer.pending.valid() || !layer.image.is_null())
                && rows_meet(rect_of(layer) & bounds, top, bottom))
                band.layers.append(layer);
        bands.push_back(std::move(band));
    }
    return bands;
}

// ---- The photo streamed past the bands ----
//
// The photo may stream from its decoder, which reads each line once, in order, while a print
// needs the rows around it as a whole (their mean brightness, their smoothed map). So the photo
// is read by a thread of its own, in order, a little ahead of the rows asked for, into runs of
// rows kept until every pixel of them has been handed on; each band is read as one run and its
// layers prepared before it is handed on. The threads of the pipeline then copy the rows they
// are asked for and print the bands' layers onto them: decoding, printing and encoding overlap.

constexpr int READ_STEP = 16; // rows asked of the photo at once
// How far the reading runs ahead of the rows not yet handed on, bands apart: far enough that a
// band is read and prepared while the rows above it are still being encoded.
constexpr int READ_AHEAD = 768;

// Memory for rows of the photo, not cleared. A band's rows are held in huge pages where the
// system gives them: first touching a fresh page costs more than copying a row into it.
struct Freed
{
    void operator()(uchar *p) const { std::free(p); }
};
using Rows = std::unique_ptr<uchar[], Freed>;

Rows rows_of_bytes(std::size_t bytes)
{
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    if (bytes < 4 * HUGE_PAGE)
        return Rows(static_cast<uchar *>(std::malloc(std::max<std::size_t>(bytes, 1))));
    auto *p = static_cast<uchar *>(
            std::aligned_alloc(HUGE_PAGE, (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE));
#ifdef MADV_HUGEPAGE
    if (p)
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return Rows(p);
}

struct Run
{
    int top = 0;
    int height = 0;
    Rows pixels; // whole rows of the photo
    std::vector<std::unique_ptr<PreparedPrint>> prints; // a band's layers, in order
    qint64 handed_on = 0; // pixels
};

struct Printer
{
    VImage photo;
    std::vector<Band> bands;
    int bands_of_pixel = 3;
    std::size_t row_bytes = 0;

    std::mutex lock; // guards everything below
    std::condition_variable changed;
    std::map<int, Run> runs; // by top row; node addresses are stable
    int read_to = 0; // rows read so far
    std::string failure; // the first line of what failed, once: every thread fails after it
    bool stopping = false;
    int waiting = 0; // threads of the pipeline waiting for rows
    // A thread of libvips' own: it keeps the buffers its regions free for the next rows, where
    // another thread would have fresh ones cleared for each.
    GThread *reader = nullptr;
    // Memory of runs of READ_STEP rows handed on, for the next ones: a fresh allocation would
    // have its pages touched for the first time, which costs more than the copy into them.
    std::vector<Rows> spare;

    ~Printer()
    {
        {
            std::lock_guard hold(lock);
            stopping = true;
        }
        changed.notify_all();
        if (reader)
            g_thread_join(reader);
    }
};

RowOf photo_rows_of(const Printer &printer, const Run &run)
{
    const uchar *pixels = run.pixels.get();
    const int top = run.top;
    const std::size_t row_bytes = printer.row_bytes;
    return [=](int y) { return pixels + std::size_t(y - top) * row_bytes; };
}

// The row the reading may go up to, while the rows before the oldest run held are handed on.
// While a band is printed, the rows after it are read on: it is held anyway, and the decoding
// would otherwise wait for the printing and the encoding for the decoding. The next band is read
// only within READ_AHEAD rows of the oldest, so that no more than one band is held at a time
// unless they lie close together.
int reading_limit(const Printer &printer)
{
    if (printer.runs.empty())
        return printer.read_to + READ_AHEAD;
    const Run &oldest = printer.runs.begin()->second;
    const bool band_next = std::any_of(printer.bands.begin(), printer.bands.end(),
                                       [&](const Band &b) { return b.top == printer.read_to; });
    if (oldest.prints.empty() || band_next)
        return oldest.top + READ_AHEAD;
    return oldest.top + oldest.height + READ_AHEAD;
}

// The reading thread: the photo's rows in order into runs, each band whole and prepared.
gpointer read_photo(gpointer data)
{
    auto *printer = static_cast<Printer *>(data);
    VipsRegion *source = vips_region_new(printer->photo.get_image());
    const int width = printer->photo.width();
    const int height = printer->photo.height();
    for (;;) {
        Run run;
        {
            std::unique_lock hold(printer->lock);
            printer->changed.wait(hold, [&] {
                // A thread waiting for rows not read yet is never kept waiting by the limit.
                return printer->stopping || !printer->failure.empty()
                        || printer->read_to < reading_limit(*printer) || printer->waiting > 0;
            });
            if (printer->stopping || !printer->failure.empty() || printer->read_to >= height)
                break;
            run.top = printer->read_to;
        }
        int end = std::min(height, run.top + READ_STEP);
        const Band *band = nullptr;
        for (const Band &b : printer->bands) {
            if (b.top == run.top) {
                band = &b;
                end = b.bottom;
                break;
            }
            if (b.top > run.top) {
                end = std::min(end, b.top);
                break;
            }
        }
        run.height = end - run.top;
        std::string failure;
        if (run.height <= READ_STEP) {
            std::lock_guard hold(printer->lock);
            if (!printer->spare.empty()) {
                run.pixels = std::move(printer->spare.back());
                printer->spare.pop_back();
            }
        }
        if (!run.pixels)
            run.pixels = rows_of_bytes(printer->row_bytes
                                       * std::size_t(band ? run.height : READ_STEP));
        if (!run.pixels)
            failure = "printing: out of memory";
        // The rows come through the photo's own region, a step at a time, and are copied into
        // the run: no image or region is made per run.
        for (int y = run.top; failure.empty() && run.pixels && y < end; y += READ_STEP) {
            const VipsRect piece { 0, y, width, std::min(READ_STEP, end - y) };
            forget_failure();
            if (vips_region_prepare(source, &piece)) {
                failure = first_error_line();
                if (failure.empty())
                    failure = "printing: the photo could not be read";
                break;
            }
            for (int row = y; row < y + piece.height; ++row)
                std::memcpy(run.pixels.get() + std::size_t(row - run.top) * printer->row_bytes,
                            VIPS_REGION_ADDR(source, 0, row), printer->row_bytes);
        }
        if (failure.empty() && band) {
            try {
                const QRect rows(0, run.top, width, run.height);
                for (const Layer &layer : band->layers)
                    run.prints.push_back(std::make_unique<PreparedPrint>(
                            layer, rows, photo_rows_of(*printer, run), printer->bands_of_pixel));
            } catch (const std::exception &e) {
                failure = std::string("printing: ") + e.what();
            }
        }
        std::lock_guard hold(printer->lock);
        if (printer->stopping)
            break;
        if (!failure.empty()) {
            printer->failure = failure;
            printer->changed.notify_all();
            break;
        }
        const int top = run.top;
        printer->runs.emplace(top, std::move(run));
        printer->read_to = end;
        printer->changed.notify_all();
    }
    g_object_unref(source);
    // The image may outlive its evaluation (libvips' cache of operations holds on to it): no
    // memory is kept for rows that will not come.
    std::lock_guard hold(printer->lock);
    printer->spare.clear();
    return nullptr;
}

void *start_printer(VipsImage *, void *a, void *)
{
    auto *printer = static_cast<Printer *>(a);
    std::lock_guard hold(printer->lock);
    if (!printer->reader && !printer->stopping && printer->failure.empty()) {
        printer->reader = vips_g_thread_new("printer", read_photo, printer);
        if (!printer->reader)
            printer->failure = "printing: the photo's reading could not start";
    }
    return printer;
}

int stop_printer(void *, void *, void *)
{
    return 0;
}

int generate_printer(VipsRegion *out, void *, void *a, void *, gboolean *)
{
    auto *printer = static_cast<Printer *>(a);
    const VipsRect wanted = out->valid;
    const int bottom = wanted.top + wanted.height;
    const std::size_t pixel = std::size_t(printer->bands_of_pixel);
    const PixelOf target = [out](int x, int y) { return VIPS_REGION_ADDR(out, x, y); };
    for (int y = wanted.top; y < bottom;) {
        Run *run = nullptr;
        {
            std::unique_lock hold(printer->lock);
            if (printer->failure.empty() && printer->read_to <= y) {
                ++printer->waiting;
                printer->changed.notify_all();
                printer->changed.wait(
                        hold, [&] { return !printer->failure.empty() || printer->read_to > y; });
                --printer->waiting;
            }
            if (!printer->failure.empty())
                return failed_with(printer->failure, "printing");
            auto found = printer->runs.upper_bound(y);
            if (found != printer->runs.begin())
                run = &std::prev(found)->second;
            if (!run || y >= run->top + run->height) {
                vips_error("printing", "%s", "the photo's rows were asked for out of order");
                return -1;
            }
        }
        const int end = std::min(bottom, run->top + run->height);
        for (int row = y; row < end; ++row)
            std::memcpy(VIPS_REGION_ADDR(out, wanted.left, row),
                        run->pixels.get() + std::size_t(row - run->top) * printer->row_bytes
                                + std::size_t(wanted.left) * pixel,
                        std::size_t(wanted.width) * pixel);
        if (!run->prints.empty()) {
            const RowOf photo_row = photo_rows_of(*printer, *run);
            for (const auto &print : run->prints)
                print->print_rows(y, end, wanted.left, wanted.left + wanted.width, target,
                                  photo_row, printer->bands_of_pixel);
        }
        {
            // A run is freed once all its pixels have been handed on, and the reading goes on.
            std::lock_guard hold(printer->lock);
            run->handed_on += qint64(wanted.width) * (end - y);
            if (run->handed_on >= qint64(printer->photo.width()) * run->height) {
                if (run->prints.empty() && printer->spare.size() < 64
                    && printer->read_to < printer->photo.height())
                    printer->spare.push_back(std::move(run->pixels));
                printer->runs.erase(run->top);
                printer->changed.notify_all();
            }
        }
        y = end;
    }
    return 0;
}

// The photo with the bands' layers printed, streamed: each of the photo's rows is read once, in
// order, and each band is held in memory only while it is needed.
VImage printed_in_bands(const VImage &photo, std::vector<Band> bands)
{
    auto printer = std::make_unique<Printer>();
    printer->photo = photo.format() == VIPS_FORMAT_UCHAR ? photo : photo.cast(VIPS_FORMAT_UCHAR);
    printer->bands = std::move(bands);
    printer->bands_of_pixel = printer->photo.bands();
    printer->row_bytes = std::size_t(photo.width()) * std::size_t(printer->bands_of_pixel);

    Printer *kept = printer.get();
    const VImage source = printer->photo;
    VImage out = generated_image(source, VIPS_DEMAND_STYLE_THINSTRIP, std::move(printer),
                                 start_printer, generate_printer, stop_printer);
    // The evaluation is over (done, failed or stopped): the image may live on in libvips' cache
    // of operations, but its rows will not be asked for again. The reading stops and the rows
    // held go.
    g_signal_connect(out.get_image(), "minimise", G_CALLBACK(+[](VipsImage *, Printer *printer) {
                         std::lock_guard hold(printer->lock);
                         printer->stopping = true;
                         printer->runs.clear();
                         printer->spare.clear();
                         printer->changed.notify_all();
                     }),
                     kept);
    return out;
}

} // namespace

VImage print_layers(const VImage &photo, const QList<Layer> &layers)
{
    const bool all_flat = std::all_of(layers.begin(), layers.end(),
                                      [](const Layer &layer) { return layer.finish.is_flat(); });
    if (all_flat)
        return layers_over(photo, layers);

    const QRect bounds(0, 0, photo.width(), photo.height());
    std::vector<Band> bands = bands_of(layers, bounds);
    // Flat layers outside every band share no row with a print that is not Flat: they go over
    // the result as they always do.
    QList<Layer> elsewhere;
    for (const Layer &layer : layers)
        if (layer.finish.is_flat()
            && std::none_of(bands.begin(), bands.end(), [&](const Band &band) {
                   return rows_meet(rect_of(layer) & bounds, band.top, band.bottom);
               }))
            elsewhere.append(layer);
    VImage printed = bands.empty() ? photo : printed_in_bands(photo, std::move(bands));
    return elsewhere.isEmpty() ? printed : layers_over(printed, elsewhere);
}

} // namespace detail
} // namespace imaging

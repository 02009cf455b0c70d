// Printing a layer onto the photo: Flat through the integer "over" of layering.cpp, anything
// else (Fabric, or an opacity below 100 %) through the libvips operations below, on the part of
// the photo the layer covers only.

#include "imaging/fabric.h"
#include "imaging/fabric_pipeline.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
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
    const QSize size = layer.pending.valid() ? layer.size : layer.image.size();
    return { layer.x, layer.y, size.width(), size.height() };
}

// A memory image's pixel at (x, y); memory images are written in place below. Each call checks
// the image's type: take a row's address once, not a pixel's.
inline uchar *pixel_at(const VImage &image, int x, int y)
{
    return VIPS_IMAGE_ADDR(image.get_image(), x, y);
}

// Runs `rows(top, bottom)` over [top, bottom) split between a few threads: while a band is
// printed the rest of the export waits for it.
void in_parallel(int top, int bottom, const std::function<void(int, int)> &rows)
{
    const int count = std::clamp(vips_concurrency_get(), 1, 4);
    const int height = bottom - top;
    if (count == 1 || height < 64) {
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

// Larger than any distance a print's pixel is read from outside it.
constexpr int FLOOR_OFFSET = 1 << 16;

inline float brightness(const uchar *p)
{
    return 0.2126f * float(p[0]) + 0.7152f * float(p[1]) + 0.0722f * float(p[2]);
}

// The photo's brightness over `wide` smoothed by a Gaussian of `sigma`, kept small: it is made
// at a fraction of the size where the smoothing is wide (sigma of 4 pixels or more: the result is
// smooth, and this costs a tenth) and read back bilinear, a row at a time. Also the mean
// brightness over `under`.
class SmoothedBrightness
{
public:
    SmoothedBrightness(const VImage &photo, const QRect &wide, const QRect &under, double sigma)
        : wide(wide), step(std::max(1, int(sigma / 2.0)))
    {
        const int sw = (wide.width() + step - 1) / step;
        const int sh = (wide.height() + step - 1) / step;
        std::vector<float> sums(std::size_t(sw) * std::size_t(sh), 0.0f);
        std::vector<double> under_sums(std::size_t(sh), 0.0);
        const uchar *pixels = pixel_at(photo, 0, 0);
        const std::size_t stride = VIPS_IMAGE_SIZEOF_LINE(photo.get_image());
        const int bands = photo.bands();
        const int under_from = under.left() - wide.left();
        const int under_to = under.right() - wide.left();
        // Each row of cells on a thread of its own: they share nothing.
        in_parallel(0, sh, [&](int first, int last) {
            std::vector<float> lit(std::size_t(wide.width()));
            for (int cy = first; cy < last; ++cy) {
                float *cells = sums.data() + std::size_t(cy) * std::size_t(sw);
                const int y_end = std::min(wide.bottom() + 1, wide.top() + (cy + 1) * step);
                for (int y = wide.top() + cy * step; y < y_end; ++y) {
                    const uchar *p = pixels + std::size_t(y) * stride
                            + std::size_t(wide.left()) * std::size_t(bands);
                    for (std::size_t x = 0; x < lit.size(); ++x, p += bands)
                        lit[x] = brightness(p);
                    for (int cx = 0, x = 0; cx < sw; ++cx) {
                        const int x_end = std::min(wide.width(), x + step);
                        float sum = 0.0f;
                        for (; x < x_end; ++x)
                            sum += lit[std::size_t(x)];
                        cells[cx] += sum;
                    }
                    if (y >= under.top() && y <= under.bottom()) {
                        double sum = 0.0;
                        for (int x = under_from; x <= under_to; ++x)
                            sum += double(lit[std::size_t(x)]);
                        under_sums[std::size_t(cy)] += sum;
                    }
                }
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
        x0.resize(std::size_t(wide.width()));
        x1.resize(x0.size());
        fx.resize(x0.size());
        for (int x = 0; x < wide.width(); ++x) {
            const double u = std::clamp((x - (step - 1) / 2.0) / step, 0.0, double(sw - 1));
            x0[std::size_t(x)] = int(u);
            x1[std::size_t(x)] = std::min(sw - 1, int(u) + 1);
            fx[std::size_t(x)] = float(u - int(u));
        }
    }

    // Row `y` of the photo (clamped to the rows of `wide`), over the columns of `wide`.
    void row(int y, float *out) const
    {
        const int r = std::clamp(y - wide.top(), 0, wide.height() - 1);
        const double v = std::clamp((r - (step - 1) / 2.0) / step, 0.0, double(small_height - 1));
        const int y0 = int(v);
        const int y1 = std::min(small_height - 1, y0 + 1);
        const auto fy = float(v - y0);
        const float *a = cells + std::size_t(y0) * std::size_t(small_width);
        const float *b = cells + std::size_t(y1) * std::size_t(small_width);
        for (std::size_t i = 0; i < x0.size(); ++i) {
            const float top = a[x0[i]] + (a[x1[i]] - a[x0[i]]) * fx[i];
            const float bottom = b[x0[i]] + (b[x1[i]] - b[x0[i]]) * fx[i];
            out[i] = top + (bottom - top) * fy;
        }
    }

    QRect wide;
    int step;
    double mean = 128.0;

private:
    VImage small;
    const float *cells = nullptr;
    int small_width = 0;
    int small_height = 0;
    std::vector<int> x0, x1;
    std::vector<float> fx;
};

// `current` (a memory image of the photo's size, written in place) with the layer `print` (a
// memory image, 4 bands, its top-left corner at `at`) printed onto the part of it the print and
// its folds can reach. The fabric's brightness is read from `photo`, the photo before any layer
// (a print underneath is not fabric); `photo` may be `current` itself, as each pixel's own
// brightness is read before it is written. One pass over that part does it all: the print is
// taken from where the folds move it (bilinear, on premultiplied colours, so that moved edges
// stay clean), shaded, mixed by the opacity and laid over what lies beneath.
void print_onto(const VImage &photo, const VImage &current, const VImage &print, QPoint at,
                const PrintFinish &finish)
{
    if (print.bands() != 4 || print.format() != VIPS_FORMAT_UCHAR)
        throw vips::VError("printing: a print must have 4 bands of 8 bits");
    const QSize size(print.width(), print.height());
    const QRect bounds(0, 0, photo.width(), photo.height());
    const QRect rect(at, size);
    const QRect under = rect & bounds;
    if (under.isEmpty())
        return;
    const double strength = std::clamp(finish.fabric, 0.0, 1.0);
    const auto opacity = float(std::clamp(finish.opacity, 0.0, 1.0));
    const double shift = fold_shift_limit(size, strength);
    const int margin = shift > 0.0 ? int(std::ceil(shift)) + 1 : 0;
    const QRect area = rect.adjusted(-margin, -margin, margin, margin) & bounds;

    std::optional<SmoothedBrightness> smooth;
    if (strength > 0.0) {
        const double sigma = fold_smoothing(size);
        const int pad = int(std::ceil(3.0 * sigma)) + 2;
        smooth.emplace(photo, area.adjusted(-pad, -pad, pad, pad) & bounds, under, sigma);
    }
    const double m = std::max(smooth ? smooth->mean : 128.0, FABRIC_MIN_MEAN);
    const auto mean_f = float(m);
    const auto gain_scale = float(strength / m);
    const auto texture_share = float(FABRIC_TEXTURE);
    const auto low = float(1.0 - FABRIC_MAX_DARKENING * strength);
    const auto high = float(1.0 + FABRIC_MAX_BRIGHTENING * strength);
    // Where the smoothed brightness changes across a crease the print follows it, at most
    // `shift` pixels; a change of a fifth of the mean over four sigmas moves it all.
    const auto steepness = float(20.0 * fold_smoothing(size) / m);
    const auto reach = float(shift);

    const uchar *print_pixels = pixel_at(print, 0, 0);
    const std::size_t print_stride = VIPS_IMAGE_SIZEOF_LINE(print.get_image());
    const int pw = size.width();
    const int ph = size.height();
    // Adds the print's premultiplied colours and alpha at (px, py), times 255, by `weight`;
    // nothing outside it.
    const auto tap = [&](int px, int py, float weight, float *sum) {
        if (px < 0 || py < 0 || px >= pw || py >= ph)
            return;
        const uchar *p = print_pixels + std::size_t(py) * print_stride + std::size_t(px) * 4;
        const float a = float(p[3]) * weight;
        sum[0] += float(p[0]) * a;
        sum[1] += float(p[1]) * a;
        sum[2] += float(p[2]) * a;
        sum[3] += a;
    };

    const int bands = current.bands();
    uchar *const current_pixels = pixel_at(current, 0, 0);
    const std::size_t current_stride = VIPS_IMAGE_SIZEOF_LINE(current.get_image());
    const uchar *const photo_pixels = pixel_at(photo, 0, 0);
    const std::size_t photo_stride = VIPS_IMAGE_SIZEOF_LINE(photo.get_image());

    const auto print_rows = [&](int top, int bottom) {
        // The smoothed brightness of the rows above, at and below the one printed.
        const std::size_t ww = smooth ? std::size_t(smooth->wide.width()) : 0;
        std::vector<float> rows(ww * 3);
        float *above = rows.data(), *here = above + ww, *below = here + ww;
        if (smooth) {
            smooth->row(top - 1, above);
            smooth->row(top, here);
        }
        for (int y = top; y < bottom; ++y) {
            if (smooth) {
                if (y > top)
                    std::rotate(rows.begin(), rows.begin() + std::ptrdiff_t(ww), rows.end());
                smooth->row(y + 1, below);
            }
            uchar *d = current_pixels + std::size_t(y) * current_stride
                    + std::size_t(area.left()) * std::size_t(bands);
            const uchar *f = photo_pixels + std::size_t(y) * photo_stride
                    + std::size_t(area.left()) * std::size_t(bands);
            for (int x = area.left(); x <= area.right(); ++x, d += bands, f += bands) {
                float gain = 1.0f;
                float sx = float(x - at.x());
                float sy = float(y - at.y());
                if (smooth) {
                    const int i = x - smooth->wide.left();
                    const int last = int(ww) - 1;
                    const float s = here[i];
                    gain = std::clamp(
                            1.0f + (s - mean_f + texture_share * (brightness(f) - s)) * gain_scale,
                            low, high);
                    const float dx
                            = 0.5f * (here[std::min(i + 1, last)] - here[std::max(i - 1, 0)]);
                    const float dy = 0.5f * (below[i] - above[i]);
                    sx += reach * std::clamp(dx * steepness, -1.0f, 1.0f);
                    sy += reach * std::clamp(dy * steepness, -1.0f, 1.0f);
                }
                // Bilinear: the four pixels around (sx, sy).
                // Rounded down by truncating a positive number: std::floor is a call here.
                const int px = int(sx + float(FLOOR_OFFSET)) - FLOOR_OFFSET;
                const int py = int(sy + float(FLOOR_OFFSET)) - FLOOR_OFFSET;
                const float wx = sx - float(px);
                const float wy = sy - float(py);
                float sum[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
                if (px >= 0 && py >= 0 && px + 1 < pw && py + 1 < ph) {
                    const uchar *p
                            = print_pixels + std::size_t(py) * print_stride + std::size_t(px) * 4;
                    const uchar *q = p + print_stride;
                    const float a00 = float(p[3]) * (1.0f - wx) * (1.0f - wy);
                    const float a10 = float(p[7]) * wx * (1.0f - wy);
                    const float a01 = float(q[3]) * (1.0f - wx) * wy;
                    const float a11 = float(q[7]) * wx * wy;
                    for (int c = 0; c < 3; ++c)
                        sum[c] = float(p[c]) * a00 + float(p[c + 4]) * a10 + float(q[c]) * a01
                                + float(q[c + 4]) * a11;
                    sum[3] = a00 + a10 + a01 + a11;
                } else {
                    tap(px, py, (1.0f - wx) * (1.0f - wy), sum);
                    tap(px + 1, py, wx * (1.0f - wy), sum);
                    tap(px, py + 1, (1.0f - wx) * wy, sum);
                    tap(px + 1, py + 1, wx * wy, sum);
                }
                if (sum[3] <= 0.0f)
                    continue; // nothing of the print here
                // Premultiplied, 0 to 255: brightened colours stay colours, never past white at
                // the print's own coverage.
                const float alpha = sum[3]; // 0 to 255
                float colour[3];
                for (int c = 0; c < 3; ++c)
                    colour[c] = std::min(sum[c] * (1.0f / 255.0f) * gain, alpha) * opacity;
                const float cover = alpha * opacity * (1.0f / 255.0f); // 0 to 1
                const float keep = 1.0f - cover;
                if (bands == 4) {
                    const float base_alpha = float(d[3]);
                    const float out_alpha = cover * 255.0f + base_alpha * keep;
                    for (int c = 0; c < 3; ++c) {
                        const float mixed
                                = colour[c] + float(d[c]) * base_alpha * (1.0f / 255.0f) * keep;
                        d[c] = uchar(
                                std::clamp(out_alpha > 0.0f ? mixed * 255.0f / out_alpha : 0.0f,
                                           0.0f, 255.0f)
                                + 0.5f);
                    }
                    d[3] = uchar(std::clamp(out_alpha, 0.0f, 255.0f) + 0.5f);
                } else {
                    for (int c = 0; c < 3; ++c)
                        d[c] = uchar(std::clamp(colour[c] + float(d[c]) * keep, 0.0f, 255.0f)
                                     + 0.5f);
                }
            }
        }
    };
    in_parallel(area.top(), area.bottom() + 1, print_rows);
}

// A fresh memory image holding the pixels of `image`, free to be written.
VImage writable_copy(const VImage &image)
{
    VipsImage *memory = vips_image_new_memory();
    if (vips_image_write(image.get_image(), memory)) {
        g_object_unref(memory);
        throw vips::VError();
    }
    return VImage(memory);
}

// The layer's pixels, waiting for them while they are being made, as a memory image with alpha.
VImage print_of(const Layer &layer)
{
    Image made = layer.image;
    if (layer.pending.valid()) {
        made = layer.pending.get();
        if (made.is_null() || made.size() != layer.size)
            throw vips::VError("printing: a layer could not be made");
    }
    const VImage &pixels = pixels_of(made);
    if (pixels.format() == VIPS_FORMAT_UCHAR && pixels.bands() == 4)
        return pixels;
    VImage out = pixels.format() == VIPS_FORMAT_UCHAR ? pixels : pixels.cast(VIPS_FORMAT_UCHAR);
    if (out.bands() == 3)
        out = out.bandjoin_const({ 255.0 });
    if (out.bands() != 4)
        throw vips::VError("printing: a layer must have 3 or 4 bands");
    return out.copy_memory();
}

// The rows and columns of the photo a print at `rect` reads or writes: its rectangle, the
// margin its folds may move it by, and the reach of the smoothing around that. print_onto()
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
// every layer that has a row in it, in their order. These rows are printed together, once, on
// a copy of them in memory; the rows outside every band stream through untouched.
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
        for (Layer layer : layers)
            if (rows_meet(rect_of(layer) & bounds, top, bottom)) {
                layer.y -= top;
                band.layers.append(layer);
            }
        bands.push_back(std::move(band));
    }
    return bands;
}

// The band's rows of the photo, `photo` (in memory), with its layers printed in order, in
// memory.
VImage print_band(const VImage &photo, const QList<Layer> &layers)
{
    const QRect bounds(0, 0, photo.width(), photo.height());
    // Printed onto the photo's own pixels when no other layer needs to read them after.
    VImage current = layers.size() == 1 ? photo : writable_copy(photo);
    QList<Layer> flat_run;
    for (const Layer &layer : layers) {
        if (layer.finish.is_flat()) {
            flat_run.append(layer);
            continue;
        }
        if (!flat_run.isEmpty()) {
            current = writable_copy(layers_over(current, flat_run));
            flat_run.clear();
        }
        if (!layer.pending.valid() && layer.image.is_null())
            continue;
        if (!rect_of(layer).intersects(bounds))
            continue;
        print_onto(photo, current, print_of(layer), QPoint(layer.x, layer.y), layer.finish);
    }
    if (!flat_run.isEmpty())
        current = writable_copy(layers_over(current, flat_run));
    return current;
}

// ---- The photo streamed past the bands ----
//
// The photo may stream from its decoder, which reads each line once, in order, while a print
// reads the rows around it as a whole. So the photo is read here alone, in order, a run of rows
// at a time, and each run is kept until every pixel of it has been handed on: the rows outside
// the bands pass through, and each band is read as one run, printed by the first thread that
// needs any of its rows (the others wait for it) and handed on from there.

constexpr int READ_STEP = 64; // rows asked of the photo at once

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
    const Band *band = nullptr;
    enum class State { Read, Printing, Printed, Failed } state = State::Read;
    VImage printed; // a band's rows once printed, in memory
    qint64 handed_on = 0; // pixels
};

struct Printer
{
    VImage photo;
    std::vector<Band> bands;
    int bands_of_pixel = 3;
    std::size_t row_bytes = 0;

    std::mutex reading; // held while the photo is read, in order
    int read_to = 0;

    std::mutex store_lock; // guards everything below
    std::condition_variable changed;
    std::map<int, Run> runs; // by top row; node addresses are stable
    std::string failure; // set once: every thread fails after it
};

// Reads the photo's rows up to `bottom` (a band whole) into runs. The caller holds `reading`.
bool read_rows(Printer &printer, VipsRegion *source, int bottom)
{
    const int width = printer.photo.width();
    while (printer.read_to < bottom) {
        Run run;
        run.top = printer.read_to;
        int end = std::min(printer.photo.height(), bottom);
        for (const Band &band : printer.bands) {
            if (band.top == run.top) {
                end = band.bottom;
                run.band = &band;
                break;
            }
            if (band.top > run.top) {
                end = std::min(end, band.top);
                break;
            }
        }
        run.height = end - run.top;
        run.pixels = rows_of_bytes(printer.row_bytes * std::size_t(run.height));
        if (!run.pixels) {
            vips_error("printing", "%s", "out of memory");
            return false;
        }
        for (int y = run.top; y < end; y += READ_STEP) {
            const VipsRect piece { 0, y, width, std::min(READ_STEP, end - y) };
            if (vips_region_prepare(source, &piece))
                return false;
            for (int row = 0; row < piece.height; ++row)
                std::memcpy(run.pixels.get() + std::size_t(y - run.top + row) * printer.row_bytes,
                            VIPS_REGION_ADDR(source, 0, y + row), printer.row_bytes);
        }
        std::lock_guard lock(printer.store_lock);
        const int top = run.top;
        printer.runs.emplace(top, std::move(run));
        printer.read_to = end;
    }
    return true;
}

// Prints the band of `run` unless another thread does or did; false when that failed.
bool printed_band(Printer &printer, Run &run)
{
    std::unique_lock lock(printer.store_lock);
    if (run.state == Run::State::Read) {
        run.state = Run::State::Printing;
        lock.unlock();
        Run::State outcome = Run::State::Printed;
        VImage made;
        std::string why;
        try {
            const VImage rows = VImage::new_from_memory(
                    run.pixels.get(), printer.row_bytes * std::size_t(run.height),
                    printer.photo.width(), run.height, printer.bands_of_pixel, VIPS_FORMAT_UCHAR);
            made = print_band(rows, run.band->layers);
            if (made.width() != printer.photo.width() || made.height() != run.height
                || made.bands() != printer.bands_of_pixel || made.format() != VIPS_FORMAT_UCHAR)
                throw vips::VError("printing: a band came out in another shape");
        } catch (const std::exception &e) {
            outcome = Run::State::Failed;
            why = e.what();
        }
        lock.lock();
        run.printed = made;
        run.state = outcome;
        if (outcome == Run::State::Failed && printer.failure.empty())
            printer.failure = why.empty() ? std::string("a print could not be made") : why;
        printer.changed.notify_all();
    }
    printer.changed.wait(lock, [&] { return run.state != Run::State::Printing; });
    return run.state == Run::State::Printed;
}

void *start_printer(VipsImage *, void *a, void *)
{
    return vips_region_new(static_cast<Printer *>(a)->photo.get_image());
}

int stop_printer(void *s, void *, void *)
{
    g_object_unref(static_cast<VipsRegion *>(s));
    return 0;
}

int generate_printer(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *printer = static_cast<Printer *>(a);
    VipsRect wanted = out->valid;
    const int bottom = wanted.top + wanted.height;
    auto *source = static_cast<VipsRegion *>(s);
    const bool whole_rows = wanted.left == 0 && wanted.width == printer->photo.width();
    const bool in_band
            = std::any_of(printer->bands.begin(), printer->bands.end(), [&](const Band &band) {
                  return band.top < bottom && band.bottom > wanted.top;
              });
    {
        std::unique_lock lock(printer->reading);
        bool read = true;
        if (whole_rows && !in_band && printer->read_to <= wanted.top) {
            // Rows that come in order and meet no band pass straight through; rows skipped
            // over are kept for the thread that asks for them.
            read = read_rows(*printer, source, wanted.top);
            if (read && printer->read_to == wanted.top) {
                read = vips_region_prepare(source, &wanted) == 0;
                if (read) {
                    printer->read_to = bottom;
                    return vips_region_region(out, source, &wanted, wanted.left, wanted.top);
                }
            }
        }
        if (read && printer->read_to < bottom)
            read = read_rows(*printer, source, bottom);
        if (!read) {
            std::lock_guard store(printer->store_lock);
            if (printer->failure.empty()) {
                const char *text = vips_error_buffer();
                printer->failure = text && *text ? text : "the photo could not be read";
            }
            return -1;
        }
    }
    const std::size_t pixel = std::size_t(printer->bands_of_pixel);
    for (int y = wanted.top; y < bottom;) {
        Run *run = nullptr;
        {
            std::lock_guard lock(printer->store_lock);
            if (!printer->failure.empty()) {
                vips_error("printing", "%s", printer->failure.c_str());
                return -1;
            }
            auto found = printer->runs.upper_bound(y);
            if (found != printer->runs.begin())
                run = &std::prev(found)->second;
            if (!run || y >= run->top + run->height) {
                vips_error("printing", "%s", "the photo's rows were asked for out of order");
                return -1;
            }
        }
        if (run->band && !printed_band(*printer, *run)) {
            std::lock_guard lock(printer->store_lock);
            vips_error("printing", "%s", printer->failure.c_str());
            return -1;
        }
        const int end = std::min(bottom, run->top + run->height);
        for (int row = y; row < end; ++row) {
            const uchar *from = run->band
                    ? VIPS_IMAGE_ADDR(run->printed.get_image(), wanted.left, row - run->top)
                    : run->pixels.get() + std::size_t(row - run->top) * printer->row_bytes
                            + std::size_t(wanted.left) * pixel;
            std::memcpy(VIPS_REGION_ADDR(out, wanted.left, row), from,
                        std::size_t(wanted.width) * pixel);
        }
        {
            // A run is freed once all its pixels have been handed on.
            std::lock_guard lock(printer->store_lock);
            run->handed_on += qint64(wanted.width) * (end - y);
            if (run->handed_on >= qint64(printer->photo.width()) * run->height)
                printer->runs.erase(run->top);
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

    VipsImage *out = vips_image_new();
    VipsImage *inputs[] = { printer->photo.get_image(), nullptr };
    if (vips_image_pipeline_array(out, VIPS_DEMAND_STYLE_THINSTRIP, inputs)) {
        g_object_unref(out);
        throw vips::VError();
    }
    Printer *kept = printer.release();
    g_object_set_data_full(G_OBJECT(out), "tarvolin-printer", kept,
                           [](gpointer p) { delete static_cast<Printer *>(p); });
    if (vips_image_generate(out, start_printer, generate_printer, stop_printer, kept, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    return VImage(out);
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
                   return rows_meet(rect_of(layer), band.top, band.bottom);
               }))
            elsewhere.append(layer);
    VImage printed = bands.empty() ? photo : printed_in_bands(photo, std::move(bands));
    return elsewhere.isEmpty() ? printed : layers_over(printed, elsewhere);
}

} // namespace detail
} // namespace imaging

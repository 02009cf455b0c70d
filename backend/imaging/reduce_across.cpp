#include "imaging/reduce_across.h"
#include "imaging/vips_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace imaging::detail {

using vips::VImage;

namespace {

// libvips' weights are fixed point with twelve bits after the point.
constexpr int SHIFT = 12;
// The probe: every row of it a flat grey with a bright pixel every PROBE_SPACING columns, each
// row's one column further on; the last row flat. Lanczos3 at a reduction of less than 4 reaches
// fewer than PROBE_SPACING / 2 pixels each side, so each output pixel sees one bright pixel of a
// row at most.
constexpr int PROBE_SPACING = 64;
constexpr int GREY = 32768;
constexpr int BRIGHTER = 32767;
constexpr int MOST_TAPS = 40;

struct Weights
{
    int taps = 0; // per output pixel, a multiple of 8
    std::vector<int> first; // the input column of each output pixel's first tap
    std::vector<std::int16_t> weight; // `taps` of them per output pixel
};

VImage reduced_by_libvips(const VImage &in, int width)
{
    return in.resize(double(width) / in.width(),
                     VImage::option()->set("vscale", 1.0)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

// One band of an output row: pixels [left, right) from the planar input `plane`, whose element 0
// is input column `plane_left`.
void reduce_plane(const Weights &w, const std::int16_t *plane, int plane_left, int left, int right,
                  unsigned char *out, int bands)
{
    for (int x = left; x < right; ++x, out += bands) {
        const std::int16_t *p = plane + (w.first[std::size_t(x)] - plane_left);
        const std::int16_t *c = w.weight.data() + std::size_t(x) * std::size_t(w.taps);
#if defined(__SSE2__)
        __m128i sums = _mm_setzero_si128();
        for (int i = 0; i < w.taps; i += 8)
            sums = _mm_add_epi32(
                    sums,
                    _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + i))));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        const int sum = _mm_cvtsi128_si32(sums);
#else
        int sum = 0;
        for (int i = 0; i < w.taps; ++i)
            sum += int(p[i]) * int(c[i]);
#endif
        // Rounded to nearest as libvips rounds, an arithmetic shift, then clipped.
        *out = static_cast<unsigned char>(std::clamp((sum + (1 << (SHIFT - 1))) >> SHIFT, 0, 255));
    }
}

// Output pixels [left, right) of one row of `bands` interleaved 8-bit samples starting at input
// column `in_left`.
void reduce_row(const Weights &w, const unsigned char *in, int in_left, int in_right, int bands,
                int left, int right, unsigned char *out, std::vector<std::int16_t> &plane)
{
    plane.resize(std::size_t(in_right - in_left));
    for (int b = 0; b < bands; ++b) {
        const unsigned char *p = in + b;
        for (std::size_t i = 0; i < plane.size(); ++i, p += bands)
            plane[i] = *p;
        reduce_plane(w, plane.data(), in_left, left, right, out + b, bands);
    }
}

// The weights of a reduction from `from_width` to `width`, read off libvips' own reduction of the
// probe, or none.
std::shared_ptr<const Weights> learned(int from_width, int width)
{
    const int rows = PROBE_SPACING + 1;
    std::vector<unsigned short> probe(std::size_t(from_width) * std::size_t(rows), GREY);
    for (int r = 0; r < PROBE_SPACING; ++r)
        for (int x = r; x < from_width; x += PROBE_SPACING)
            probe[std::size_t(r) * std::size_t(from_width) + std::size_t(x)] = GREY + BRIGHTER;
    const VImage reduced
            = reduced_by_libvips(VImage::new_from_memory(probe.data(),
                                                         probe.size() * sizeof(unsigned short),
                                                         from_width, rows, 1, VIPS_FORMAT_USHORT),
                                 width)
                      .copy_memory();
    if (reduced.width() != width || reduced.height() != rows
        || reduced.format() != VIPS_FORMAT_USHORT)
        return nullptr;
    const auto *q = static_cast<const unsigned short *>(reduced.data());
    const double shrink = double(from_width) / width;

    auto found
            = std::vector<std::vector<std::pair<int, int>>>(std::size_t(width)); // (column, weight)
    int taps = 0;
    for (int x = 0; x < width; ++x) {
        const int grey = q[std::size_t(PROBE_SPACING) * std::size_t(width) + std::size_t(x)];
        const double centre = (x + 0.5) * shrink - 0.5;
        for (int r = 0; r < PROBE_SPACING && r < from_width; ++r) {
            const int value = q[std::size_t(r) * std::size_t(width) + std::size_t(x)];
            if (value == grey)
                continue;
            // The bright pixel of this row nearest the output pixel's centre.
            int column = r + int(std::lround((centre - r) / PROBE_SPACING)) * PROBE_SPACING;
            while (column < 0)
                column += PROBE_SPACING;
            while (column >= from_width)
                column -= PROBE_SPACING;
            const int weight = int(std::lround((value - grey) * double(1 << SHIFT) / BRIGHTER));
            found[std::size_t(x)].emplace_back(column, weight);
        }
        if (found[std::size_t(x)].empty())
            return nullptr;
        const auto [lo, hi] = std::minmax_element(
                found[std::size_t(x)].begin(), found[std::size_t(x)].end(),
                [](const auto &a, const auto &b) { return a.first < b.first; });
        taps = std::max(taps, hi->first - lo->first + 1);
    }
    taps = (taps + 7) / 8 * 8;
    if (taps > MOST_TAPS || taps > from_width)
        return nullptr;

    auto weights = std::make_shared<Weights>();
    weights->taps = taps;
    weights->first.resize(std::size_t(width));
    weights->weight.assign(std::size_t(width) * std::size_t(taps), 0);
    for (int x = 0; x < width; ++x) {
        int lo = from_width;
        for (const auto &[column, weight] : found[std::size_t(x)])
            lo = std::min(lo, column);
        const int first = std::min(lo, from_width - taps);
        weights->first[std::size_t(x)] = first;
        for (const auto &[column, weight] : found[std::size_t(x)])
            weights->weight[std::size_t(x) * std::size_t(taps) + std::size_t(column - first)]
                    = std::int16_t(weight);
    }

    // Checked against libvips on noise before it is trusted.
    constexpr int CHECK_ROWS = 3;
    constexpr int CHECK_BANDS = 3;
    std::vector<unsigned char> noise(std::size_t(from_width) * CHECK_ROWS * CHECK_BANDS);
    std::mt19937 random(unsigned(from_width * 31 + width));
    for (unsigned char &sample : noise)
        sample = static_cast<unsigned char>(random());
    const VImage expected = reduced_by_libvips(VImage::new_from_memory(
                                                       noise.data(), noise.size(), from_width,
                                                       CHECK_ROWS, CHECK_BANDS, VIPS_FORMAT_UCHAR),
                                               width)
                                    .copy_memory();
    if (expected.width() != width || expected.format() != VIPS_FORMAT_UCHAR)
        return nullptr;
    std::vector<unsigned char> row(std::size_t(width) * CHECK_BANDS);
    std::vector<std::int16_t> plane;
    for (int y = 0; y < CHECK_ROWS; ++y) {
        reduce_row(*weights, noise.data() + std::size_t(y) * std::size_t(from_width) * CHECK_BANDS,
                   0, from_width, CHECK_BANDS, 0, width, row.data(), plane);
        if (std::memcmp(row.data(), VIPS_IMAGE_ADDR(expected.get_image(), 0, y), row.size()) != 0)
            return nullptr;
    }
    return weights;
}

// Learned once for each pair of widths in a process: a batch's photos mostly share one size.
std::shared_ptr<const Weights> weights_for(int from_width, int width)
{
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::shared_ptr<const Weights>> known;
    const std::pair key { from_width, width };
    {
        const std::lock_guard hold(lock);
        if (const auto found = known.find(key); found != known.end())
            return found->second;
    }
    std::shared_ptr<const Weights> weights;
    try {
        weights = learned(from_width, width);
    } catch (const vips::VError &) {
        vips_error_clear();
    }
    const std::lock_guard hold(lock);
    if (known.size() >= 16)
        known.clear();
    known.emplace(key, weights);
    return weights;
}

struct Stage
{
    VImage in;
    std::shared_ptr<const Weights> weights;
};

struct Sequence
{
    VipsRegion *in = nullptr;
    std::vector<std::int16_t> plane;
};

void *start_sequence(VipsImage *, void *a, void *)
{
    auto *sequence = new Sequence;
    sequence->in = vips_region_new(static_cast<Stage *>(a)->in.get_image());
    return sequence;
}

int stop_sequence(void *s, void *, void *)
{
    auto *sequence = static_cast<Sequence *>(s);
    g_object_unref(sequence->in);
    delete sequence;
    return 0;
}

int generate(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *sequence = static_cast<Sequence *>(s);
    const Stage &stage = *static_cast<Stage *>(a);
    const Weights &w = *stage.weights;
    const VipsRect wanted = out->valid;
    const int right = wanted.left + wanted.width;
    const int in_left = w.first[std::size_t(wanted.left)];
    const int in_right = w.first[std::size_t(right - 1)] + w.taps;
    const VipsRect needed { in_left, wanted.top, in_right - in_left, wanted.height };
    if (vips_region_prepare(sequence->in, &needed))
        return -1;
    const int bands = out->im->Bands;
    for (int y = wanted.top; y < wanted.top + wanted.height; ++y)
        reduce_row(w, VIPS_REGION_ADDR(sequence->in, in_left, y), in_left, in_right, bands,
                   wanted.left, right, VIPS_REGION_ADDR(out, wanted.left, y), sequence->plane);
    return 0;
}

} // namespace

std::optional<VImage> reduced_across(const VImage &in, int width)
{
    if (in.format() != VIPS_FORMAT_UCHAR || in.bands() < 1 || in.bands() > 4 || width < 1
        || width >= in.width() || 4 * width <= in.width())
        return std::nullopt;
    std::shared_ptr<const Weights> weights = weights_for(in.width(), width);
    if (!weights)
        return std::nullopt;

    return generated_image(in, VIPS_DEMAND_STYLE_THINSTRIP,
                           std::make_unique<Stage>(Stage { in, std::move(weights) }),
                           start_sequence, generate, stop_sequence, width);
}

} // namespace imaging::detail

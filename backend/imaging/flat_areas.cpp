#include "imaging/flat_areas.h"
#include "imaging/vips_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace imaging::detail {

using vips::VImage;

Span reduced_span(int lo, int hi, double shrink)
{
    // Lanczos3 reaches three input pixels each side, times the shrink; the integer box shrink
    // libvips makes first for large reductions (by half the shrink, rounded down) widens each
    // side by up to one box; a few pixels more cover the rounding of the kernel's centre.
    const double margin = std::ceil(3.0 * shrink) + std::floor(shrink / 2.0) + 3.0;
    return { lo * shrink - margin, hi * shrink + margin };
}

Span enlarged_span(int lo, int hi, double scale, double offset)
{
    // The bicubic filter reads pixels -1 to +2 around the point; one more each side for rounding.
    return { (lo - offset) / scale - 3.0, (hi - 1 - offset) / scale + 3.0 };
}

namespace {

// Output tiles this size are either filled or resampled.
constexpr int TILE = 16;
// How many flat colours each thread remembers the output pixel of.
constexpr std::size_t FLAT_COLOURS_KEPT = 64;

struct Stage
{
    VImage made;
    VImage source;
    Footprint footprint;
    Beyond beyond;
};

// Each thread keeps its own region of `made` and the pixels it has learned for flat colours.
struct Sequence
{
    VipsRegion *made = nullptr;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> flat; // colour key -> output pixel
};

void *start_sequence(VipsImage *, void *a, void *)
{
    const auto *stage = static_cast<const Stage *>(a);
    auto *sequence = new Sequence;
    sequence->made = vips_region_new(stage->made.get_image());
    return sequence;
}

int stop_sequence(void *s, void *, void *)
{
    auto *sequence = static_cast<Sequence *>(s);
    g_object_unref(sequence->made);
    delete sequence;
    return 0;
}

// A source pixel as a key; every clear pixel has the key 0, every other key has alpha.
constexpr std::uint32_t CLEAR = 0;

inline std::uint32_t key_of(const unsigned char *p, int bands)
{
    if (bands == 4 && p[3] == 0)
        return CLEAR;
    const std::uint32_t alpha = bands == 4 ? p[3] : 255;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | alpha << 24;
}

// The one colour the source holds over `area` (in source coordinates, possibly reaching beyond
// it), or none when it holds more.
std::optional<std::uint32_t> flat_colour(const Stage &stage, VipsRect area)
{
    VipsImage *source = stage.source.get_image();
    const VipsRect whole { 0, 0, source->Xsize, source->Ysize };
    VipsRect inside;
    vips_rect_intersectrect(&area, &whole, &inside);
    const bool reaches_beyond = !vips_rect_includesrect(&whole, &area);
    if (vips_rect_isempty(&inside))
        // Edge copies always have pixels inside; clear beyond the source is all there is here.
        return stage.beyond == Beyond::Clear ? std::optional<std::uint32_t>(CLEAR) : std::nullopt;
    const int bands = source->Bands;
    const std::uint32_t key = key_of(VIPS_IMAGE_ADDR(source, inside.left, inside.top), bands);
    if (reaches_beyond && stage.beyond == Beyond::Clear && key != CLEAR)
        return std::nullopt;
    for (int y = inside.top; y < inside.top + inside.height; ++y) {
        const unsigned char *p = VIPS_IMAGE_ADDR(source, inside.left, y);
        if (bands == 4 && key == CLEAR) {
            for (int x = 0; x < inside.width; ++x, p += 4)
                if (p[3] != 0)
                    return std::nullopt;
            continue;
        }
        // Equal bytes are equal keys; a clear pixel differs from the key in its alpha.
        const unsigned char *first = VIPS_IMAGE_ADDR(source, inside.left, inside.top);
        for (int x = 0; x < inside.width; ++x, p += bands)
            if (std::memcmp(p, first, size_t(bands)) != 0)
                return std::nullopt;
    }
    return key;
}

// The output pixel for a flat colour, learned from `made` at a pixel whose footprint holds it.
bool flat_pixel(Sequence *sequence, std::uint32_t key, int x, int y, int bands,
                unsigned char *pixel)
{
    for (const auto &[known, value] : sequence->flat) {
        if (known == key) {
            std::memcpy(pixel, &value, size_t(bands));
            return true;
        }
    }
    const VipsRect one { x, y, 1, 1 };
    if (vips_region_prepare(sequence->made, &one))
        return false;
    std::uint32_t value = 0;
    std::memcpy(&value, VIPS_REGION_ADDR(sequence->made, x, y), size_t(bands));
    std::memcpy(pixel, &value, size_t(bands));
    // A logo has a few flat colours; a picture with many starts its list over now and then.
    if (sequence->flat.size() == FLAT_COLOURS_KEPT)
        sequence->flat.clear();
    sequence->flat.emplace_back(key, value);
    return true;
}

int generate(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *sequence = static_cast<Sequence *>(s);
    const auto *stage = static_cast<const Stage *>(a);
    const VipsRect *wanted = &out->valid;
    const int bands = out->im->Bands;
    const size_t pixel_bytes = size_t(VIPS_IMAGE_SIZEOF_PEL(out->im));

    // Tile rows on a grid of the whole image, so that a tile is the same whoever asks for it.
    const int first_row = wanted->top / TILE * TILE;
    const int first_column = wanted->left / TILE * TILE;
    const int right = wanted->left + wanted->width;
    const int bottom = wanted->top + wanted->height;
    std::vector<std::optional<std::uint32_t>> colours;
    for (int top = first_row; top < bottom; top += TILE) {
        colours.clear();
        for (int left = first_column; left < right; left += TILE) {
            VipsRect tile { left, top, TILE, TILE };
            vips_rect_intersectrect(&tile, wanted, &tile);
            colours.push_back(flat_colour(*stage, stage->footprint(tile)));
        }
        // Runs of tiles that are not flat are resampled as one rectangle.
        for (size_t i = 0; i < colours.size();) {
            const int left = first_column + int(i) * TILE;
            VipsRect tile { left, top, TILE, TILE };
            vips_rect_intersectrect(&tile, wanted, &tile);
            if (colours[i]) {
                unsigned char pixel[4];
                if (!flat_pixel(sequence, *colours[i], tile.left, tile.top, bands, pixel))
                    return -1;
                for (int y = tile.top; y < tile.top + tile.height; ++y) {
                    unsigned char *q = VIPS_REGION_ADDR(out, tile.left, y);
                    for (int x = 0; x < tile.width; ++x, q += pixel_bytes)
                        std::memcpy(q, pixel, pixel_bytes);
                }
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < colours.size() && !colours[end])
                ++end;
            VipsRect run { left, top, int(end - i) * TILE, TILE };
            vips_rect_intersectrect(&run, wanted, &run);
            if (vips_region_prepare(sequence->made, &run))
                return -1;
            for (int y = run.top; y < run.top + run.height; ++y)
                std::memcpy(VIPS_REGION_ADDR(out, run.left, y),
                            VIPS_REGION_ADDR(sequence->made, run.left, y),
                            size_t(run.width) * pixel_bytes);
            i = end;
        }
    }
    return 0;
}

} // namespace

VImage with_flat_areas_filled(const VImage &made, const VImage &source, Footprint footprint,
                              Beyond beyond)
{
    VipsImage *from = source.get_image();
    // Only 8-bit pictures held in memory are looked at; anything else is resampled whole.
    if (made.format() != VIPS_FORMAT_UCHAR || source.format() != VIPS_FORMAT_UCHAR
        || (made.bands() != 3 && made.bands() != 4) || (source.bands() != 3 && source.bands() != 4)
        || !from->data
        || (from->dtype != VIPS_IMAGE_SETBUF && from->dtype != VIPS_IMAGE_SETBUF_FOREIGN
            && from->dtype != VIPS_IMAGE_MMAPIN && from->dtype != VIPS_IMAGE_MMAPINRW))
        return made;

    return generated_image(
            made, VIPS_DEMAND_STYLE_SMALLTILE,
            std::make_unique<Stage>(Stage { made, source, std::move(footprint), beyond }),
            start_sequence, generate, stop_sequence);
}

} // namespace imaging::detail

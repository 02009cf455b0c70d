#include "imaging/compose.h"
#include "imaging/vips_image.h"

#include <memory>
#include <vector>

namespace imaging::detail {

using vips::VImage;

namespace {

// "Over" on straight alpha, one pixel at a time, in integers with the result rounded to the
// nearest level:
//   alpha = a_s + a_d (1 - a_s)
//   colour = (c_s a_s + c_d a_d (1 - a_s)) / alpha
// With every value scaled by 255, `coverage` below is alpha times 255 * 255.
inline void over_pixel(uchar *d, int d_bands, const uchar *s, int s_bands)
{
    const int a = s_bands == 4 ? s[3] : 255;
    if (a == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if (d_bands == 4)
            d[3] = 255;
        return;
    }
    if (a == 0)
        return;
    if (d_bands == 3 || d[3] == 255) {
        // Over an opaque pixel the alpha stays whole and the colour is a plain mix.
        const int keep = 255 - a;
        for (int i = 0; i < 3; ++i)
            d[i] = uchar((s[i] * a + d[i] * keep + 127) / 255);
        return;
    }
    const int under = d[3] * (255 - a);
    const int coverage = a * 255 + under;
    for (int i = 0; i < 3; ++i)
        d[i] = uchar((s[i] * a * 255 + d[i] * under + coverage / 2) / coverage);
    d[3] = uchar((coverage + 127) / 255);
}

} // namespace

void over_row(uchar *d, int d_bands, const uchar *s, int s_bands, int count)
{
    for (int x = 0; x < count; ++x, d += d_bands, s += s_bands)
        over_pixel(d, d_bands, s, s_bands);
}

namespace {

struct Placed
{
    VImage image; // empty while pending
    std::shared_future<Image> pending;
    VipsRect rect; // in the base's coordinates
    QSize fitted; // what the pending picture is resized to, when not empty
};

struct Stage
{
    VImage base;
    std::vector<Placed> layers;
};

// The layer made from the picture it is given as, lazily (Layer::fitted).
VImage made_from(const VImage &picture, QSize fitted)
{
    return fitted.isEmpty() ? picture : resized(picture, fitted.width(), fitted.height());
}

VImage as_rgb8(const VImage &image)
{
    VImage out = image;
    if (out.format() != VIPS_FORMAT_UCHAR)
        out = out.cast(VIPS_FORMAT_UCHAR);
    if (out.bands() != 3 && out.bands() != 4)
        throw vips::VError("layering: the images must have 3 or 4 bands");
    return out;
}

// Each worker thread reads the base and the layers through regions of its own. A pending
// layer gets its region when the thread first needs it; each thread waits on a copy of the
// layer's future, as sharing one copy between threads is not safe.
struct Sequence
{
    VipsRegion *base = nullptr;
    std::vector<VipsRegion *> layers;
    std::vector<std::shared_future<Image>> pending;
    std::vector<VImage> made;
};

void *start_sequence(VipsImage *, void *a, void *)
{
    const auto *stage = static_cast<const Stage *>(a);
    auto *sequence = new Sequence;
    sequence->base = vips_region_new(stage->base.get_image());
    for (const Placed &layer : stage->layers) {
        sequence->layers.push_back(
                layer.pending.valid() ? nullptr : vips_region_new(layer.image.get_image()));
        sequence->pending.push_back(layer.pending);
        sequence->made.emplace_back();
    }
    return sequence;
}

int stop_sequence(void *s, void *, void *)
{
    auto *sequence = static_cast<Sequence *>(s);
    g_object_unref(sequence->base);
    for (VipsRegion *region : sequence->layers)
        if (region)
            g_object_unref(region);
    delete sequence;
    return 0;
}

// The region of layer `i`, waiting for its pixels first when they are still being made.
VipsRegion *layer_region(Sequence *sequence, const Placed &layer, std::size_t i)
{
    if (sequence->layers[i])
        return sequence->layers[i];
    try {
        const Image made = sequence->pending[i].get();
        // Each thread builds its own chain of the layer's operations; each computes only the
        // strips its thread is asked for.
        const VImage image = made.is_null() ? VImage() : made_from(pixels_of(made), layer.fitted);
        if (made.is_null() || image.width() != layer.rect.width
            || image.height() != layer.rect.height) {
            vips_error("layering", "%s", "a layer could not be made");
            return nullptr;
        }
        sequence->made[i] = as_rgb8(image);
    } catch (const std::exception &e) {
        vips_error("layering", "%s", e.what());
        return nullptr;
    }
    sequence->layers[i] = vips_region_new(sequence->made[i].get_image());
    return sequence->layers[i];
}

int generate(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *sequence = static_cast<Sequence *>(s);
    const auto *stage = static_cast<const Stage *>(a);
    const VipsRect *wanted = &out->valid;
    if (vips_region_prepare(sequence->base, wanted))
        return -1;

    bool covered = false;
    for (const Placed &layer : stage->layers)
        covered = covered || vips_rect_overlapsrect(wanted, &layer.rect);
    // Most strips of a photo lie under no layer: they pass through without a copy.
    if (!covered)
        return vips_region_region(out, sequence->base, wanted, wanted->left, wanted->top);

    vips_region_copy(sequence->base, out, wanted, wanted->left, wanted->top);
    const int out_bands = out->im->Bands;
    for (std::size_t i = 0; i < stage->layers.size(); ++i) {
        const Placed &layer = stage->layers[i];
        VipsRect overlap;
        vips_rect_intersectrect(wanted, &layer.rect, &overlap);
        if (vips_rect_isempty(&overlap))
            continue;
        VipsRect inside = overlap;
        inside.left -= layer.rect.left;
        inside.top -= layer.rect.top;
        VipsRegion *source = layer_region(sequence, layer, i);
        if (!source || vips_region_prepare(source, &inside))
            return -1;
        const int source_bands = source->im->Bands;
        for (int y = 0; y < overlap.height; ++y)
            over_row(VIPS_REGION_ADDR(out, overlap.left, overlap.top + y), out_bands,
                     VIPS_REGION_ADDR(source, inside.left, inside.top + y), source_bands,
                     overlap.width);
    }
    return 0;
}

} // namespace

VImage layers_over(const VImage &base, const QList<Layer> &layers)
{
    auto stage = std::make_unique<Stage>();
    stage->base = as_rgb8(base);
    const VipsRect whole { 0, 0, base.width(), base.height() };
    for (const Layer &layer : layers) {
        const bool pending = layer.pending.valid();
        if (!pending && layer.image.is_null())
            continue;
        const VImage made = pending ? VImage() : made_from(pixels_of(layer.image), layer.fitted);
        const QSize size = pending ? layer.size : QSize(made.width(), made.height());
        const VipsRect rect { layer.x, layer.y, size.width(), size.height() };
        // Whatever of a layer falls outside the base is dropped.
        if (!vips_rect_overlapsrect(&whole, &rect))
            continue;
        if (pending)
            stage->layers.push_back({ VImage(), layer.pending, rect, layer.fitted });
        else
            stage->layers.push_back({ as_rgb8(made), {}, rect, {} });
    }
    if (stage->layers.empty())
        return stage->base;

    // Thin strips in the base's order: a photo decoded front to back is read once, in order.
    // The stage, and with it the base and the layers, lives as long as the output image.
    const VImage strips = stage->base;
    return generated_image(strips, VIPS_DEMAND_STYLE_THINSTRIP, std::move(stage), start_sequence,
                           generate, stop_sequence);
}

} // namespace imaging::detail

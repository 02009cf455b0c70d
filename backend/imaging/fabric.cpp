// Printing a layer onto the photo: Flat through the integer "over" of layering.cpp, anything
// else (Fabric, or an opacity below 100 %) through the libvips operations below, on the part of
// the photo the layer covers only.

#include "imaging/fabric.h"
#include "imaging/fabric_pipeline.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

// ---- A layer still being made on another thread, as a lazy image ----

struct Awaited
{
    std::shared_future<Image> pending;
    int width = 0;
    int height = 0;
};

struct AwaitedSequence
{
    std::shared_future<Image> pending; // a copy per thread: sharing one is not safe
    VImage made;
    VipsRegion *region = nullptr;
};

void *start_awaited(VipsImage *, void *a, void *)
{
    auto *sequence = new AwaitedSequence;
    sequence->pending = static_cast<const Awaited *>(a)->pending;
    return sequence;
}

int stop_awaited(void *s, void *, void *)
{
    auto *sequence = static_cast<AwaitedSequence *>(s);
    if (sequence->region)
        g_object_unref(sequence->region);
    delete sequence;
    return 0;
}

VImage with_alpha(const VImage &image)
{
    VImage out = image.format() == VIPS_FORMAT_UCHAR ? image : image.cast(VIPS_FORMAT_UCHAR);
    if (out.bands() == 3)
        out = out.bandjoin_const({ 255.0 });
    if (out.bands() != 4)
        throw vips::VError("printing: a layer must have 3 or 4 bands");
    return out;
}

int generate_awaited(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *sequence = static_cast<AwaitedSequence *>(s);
    const auto *awaited = static_cast<const Awaited *>(a);
    if (!sequence->region) {
        try {
            const Image made = sequence->pending.get();
            if (made.is_null() || made.width() != awaited->width
                || made.height() != awaited->height) {
                vips_error("printing", "%s", "a layer could not be made");
                return -1;
            }
            sequence->made = with_alpha(pixels_of(made));
        } catch (const std::exception &e) {
            vips_error("printing", "%s", e.what());
            return -1;
        }
        sequence->region = vips_region_new(sequence->made.get_image());
    }
    if (vips_region_prepare(sequence->region, &out->valid))
        return -1;
    return vips_region_region(out, sequence->region, &out->valid, out->valid.left, out->valid.top);
}

// The pixels of `pending` once made, as a 4-band image of `size` whose first read waits for them.
VImage awaited_image(const std::shared_future<Image> &pending, QSize size)
{
    VipsImage *out = vips_image_new();
    vips_image_init_fields(out, size.width(), size.height(), 4, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_ANY, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    auto *kept = new Awaited { pending, size.width(), size.height() };
    g_object_set_data_full(G_OBJECT(out), "tarvolin-awaited", kept,
                           [](gpointer p) { delete static_cast<Awaited *>(p); });
    if (vips_image_generate(out, start_awaited, generate_awaited, stop_awaited, kept, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    return VImage(out);
}

// ---- The finish ----

VImage clamped(const VImage &image, double low, double high)
{
    const VImage above = (image < low).ifthenelse(low, image);
    return (above > high).ifthenelse(high, above);
}

// Brightness of the first three bands, as floats from 0 to 255.
VImage brightness(const VImage &image)
{
    return image.extract_band(0, VImage::option()->set("n", 3))
            .recomb(VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722));
}

QRect rect_of(const Layer &layer)
{
    const QSize size = layer.pending.valid() ? layer.size : layer.image.size();
    return { layer.x, layer.y, size.width(), size.height() };
}

// `current` with the layer `print` (4 bands, its top-left corner at `at`) printed onto the part
// of it the print and its folds can reach. The fabric's brightness is read from `photo`, the
// photo before any layer: a print underneath is not fabric.
VImage print_onto(const VImage &photo, const VImage &current, const VImage &print, QPoint at,
                  const PrintFinish &finish, double mean)
{
    const QSize size(print.width(), print.height());
    const double strength = std::clamp(finish.fabric, 0.0, 1.0);
    const double opacity = std::clamp(finish.opacity, 0.0, 1.0);
    const double shift = fold_shift_limit(size, strength);
    const int margin = shift > 0.0 ? int(std::ceil(shift)) + 1 : 0;
    const QRect bounds(0, 0, photo.width(), photo.height());
    const QRect area = QRect(at, size).adjusted(-margin, -margin, margin, margin) & bounds;
    if (area.isEmpty())
        return current;

    // The print in the area's coordinates, premultiplied so that its edges blend cleanly when
    // moved; moved along the folds when it is to be.
    VImage layer;
    VImage gain;
    if (strength > 0.0) {
        const double sigma = fold_smoothing(size);
        const int pad = int(std::ceil(3.0 * sigma)) + 2;
        const QRect wide = area.adjusted(-pad, -pad, pad, pad) & bounds;
        // Each map below is read by several operations, which would each make it again: they
        // are made once, into memory (the area of one print only).
        const VImage fine_wide
                = brightness(photo.extract_area(wide.x(), wide.y(), wide.width(), wide.height()))
                          .copy_memory();
        // Smoothed at a fraction of the size where the smoothing is wide (sigma of 4 pixels or
        // more), then brought back, bilinear: the map is smooth, and this costs a tenth.
        const int step = std::max(1, int(sigma / 2.0));
        VImage smooth_wide = fine_wide;
        if (step > 1)
            smooth_wide = smooth_wide.shrink(step, step);
        smooth_wide = smooth_wide.gaussblur(
                sigma / step, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
        if (step > 1)
            smooth_wide = smooth_wide
                                  .resize(step,
                                          VImage::option()
                                                  ->set("vscale", double(step))
                                                  ->set("kernel", VIPS_KERNEL_LINEAR))
                                  .embed(0, 0, wide.width(), wide.height(),
                                         VImage::option()->set("extend", VIPS_EXTEND_COPY));
        smooth_wide = smooth_wide.copy_memory();
        const auto inner = [&](const VImage &image) {
            return image.extract_area(area.x() - wide.x(), area.y() - wide.y(), area.width(),
                                      area.height());
        };
        const VImage smooth = inner(smooth_wide);
        const VImage texture = inner(fine_wide) - smooth;
        const double m = std::max(mean, FABRIC_MIN_MEAN);
        gain = clamped(1.0 + ((smooth - m) + FABRIC_TEXTURE * texture) * (strength / m),
                       1.0 - FABRIC_MAX_DARKENING * strength,
                       1.0 + FABRIC_MAX_BRIGHTENING * strength)
                       .copy_memory();

        const VImage premultiplied = print.premultiply();
        if (shift > 0.0) {
            // Where the smoothed brightness changes across a crease the print follows it, at
            // most `shift` pixels; a change of a fifth of the mean over four sigmas moves it all.
            const double steepness = 20.0 * sigma / m;
            const VImage dx
                    = clamped(inner(smooth_wide.conv(
                                      VImage::new_matrixv(3, 1, -0.5, 0.0, 0.5),
                                      VImage::option()->set("precision", VIPS_PRECISION_FLOAT)))
                                      * steepness,
                              -1.0, 1.0);
            const VImage dy
                    = clamped(inner(smooth_wide.conv(
                                      VImage::new_matrixv(1, 3, -0.5, 0.0, 0.5),
                                      VImage::option()->set("precision", VIPS_PRECISION_FLOAT)))
                                      * steepness,
                              -1.0, 1.0);
            // Where each pixel of the area takes the print from, in the bordered print's
            // coordinates: a transparent border keeps the moved edge soft.
            constexpr int BORDER = 2;
            const VImage index = VImage::xyz(area.width(), area.height()).cast(VIPS_FORMAT_FLOAT)
                    + std::vector<double> { double(area.x() - at.x() + BORDER),
                                            double(area.y() - at.y() + BORDER) }
                    + dx.bandjoin(dy) * shift;
            layer = premultiplied
                            .embed(BORDER, BORDER, size.width() + 2 * BORDER,
                                   size.height() + 2 * BORDER)
                            .mapim(index,
                                   VImage::option()->set(
                                           "interpolate",
                                           vips::VInterpolate::new_from_name("bilinear")))
                            .copy_memory();
        } else {
            layer = premultiplied.embed(at.x() - area.x(), at.y() - area.y(), area.width(),
                                        area.height());
        }
    } else {
        layer = print.premultiply().embed(at.x() - area.x(), at.y() - area.y(), area.width(),
                                          area.height());
    }

    VImage colour = layer.extract_band(0, VImage::option()->set("n", 3));
    const VImage alpha = layer.extract_band(3) * (opacity / 255.0);
    if (!gain.is_null()) {
        // Brightened colours stay colours: never past white at the print's own coverage.
        const VImage shaded = colour * gain;
        const VImage ceiling = layer.extract_band(3);
        colour = (shaded > ceiling).ifthenelse(ceiling, shaded);
    }
    colour = colour * opacity;
    const VImage under = current.extract_area(area.x(), area.y(), area.width(), area.height());
    const VImage keep = 1.0 - alpha;
    VImage printed;
    if (under.bands() == 4) {
        const VImage base = under.premultiply();
        printed = (colour + base.extract_band(0, VImage::option()->set("n", 3)) * keep)
                          .bandjoin(alpha * 255.0 + base.extract_band(3) * keep)
                          .unpremultiply();
    } else {
        printed = colour + under.cast(VIPS_FORMAT_FLOAT) * keep;
    }
    printed = (printed + 0.5).cast(VIPS_FORMAT_UCHAR).copy_memory();
    return current.insert(printed, area.x(), area.y());
}

} // namespace

VImage print_layers(const VImage &photo, const QList<Layer> &layers)
{
    const bool all_flat = std::all_of(layers.begin(), layers.end(),
                                      [](const Layer &layer) { return layer.finish.is_flat(); });
    if (all_flat)
        return layers_over(photo, layers);

    // The photo may stream from its decoder, which reads each line once, in order; the finish
    // reads it in tiles and around each pixel. It is decoded into memory first, in one pass in
    // order, and everything after reads it from there.
    const VImage cached = photo.copy_memory();

    // The photo's mean brightness under each print, which its shading is relative to.
    const QRect bounds(0, 0, photo.width(), photo.height());
    const VImage lit = brightness(cached);
    std::vector<double> found;
    for (const Layer &layer : layers) {
        if (layer.finish.is_flat())
            continue;
        const QRect rect = rect_of(layer) & bounds;
        found.push_back(
                rect.isEmpty()
                        ? 128.0
                        : lit.extract_area(rect.x(), rect.y(), rect.width(), rect.height()).avg());
    }

    VImage current = cached;
    QList<Layer> flat_run;
    std::size_t next_mean = 0;
    for (const Layer &layer : layers) {
        if (layer.finish.is_flat()) {
            flat_run.append(layer);
            continue;
        }
        if (!flat_run.isEmpty()) {
            current = layers_over(current, flat_run);
            flat_run.clear();
        }
        const double mean = next_mean < found.size() ? found[next_mean] : 128.0;
        ++next_mean;
        const bool pending = layer.pending.valid();
        if (!pending && layer.image.is_null())
            continue;
        const QRect rect = rect_of(layer);
        if (!rect.intersects(bounds))
            continue;
        const VImage print = pending ? awaited_image(layer.pending, layer.size)
                                     : with_alpha(pixels_of(layer.image));
        current = print_onto(cached, current, print, rect.topLeft(), layer.finish, mean);
    }
    if (!flat_run.isEmpty())
        current = layers_over(current, flat_run);
    return current;
}

} // namespace detail
} // namespace imaging

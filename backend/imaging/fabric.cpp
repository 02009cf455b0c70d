// Printing a layer onto the photo: Flat through the integer "over" of layering.cpp, anything
// else (Fabric, or an opacity below 100 %) through the libvips operations below, on the part of
// the photo the layer covers only.

#include "imaging/fabric.h"
#include "imaging/fabric_pipeline.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

// The band's rows of the photo, `photo` (in memory), with its layers printed in order.
VImage print_band(const VImage &photo, const QList<Layer> &layers)
{
    const QRect bounds(0, 0, photo.width(), photo.height());
    VImage lit;
    VImage current = photo;
    QList<Layer> flat_run;
    for (const Layer &layer : layers) {
        if (layer.finish.is_flat()) {
            flat_run.append(layer);
            continue;
        }
        if (!flat_run.isEmpty()) {
            current = layers_over(current, flat_run);
            flat_run.clear();
        }
        const bool pending = layer.pending.valid();
        if (!pending && layer.image.is_null())
            continue;
        const QRect rect = rect_of(layer);
        const QRect under = rect & bounds;
        if (under.isEmpty())
            continue;
        // The shading is relative to the photo's mean brightness under the print.
        if (lit.is_null())
            lit = brightness(photo);
        const double mean
                = lit.extract_area(under.x(), under.y(), under.width(), under.height()).avg();
        const VImage print = pending ? awaited_image(layer.pending, layer.size)
                                     : with_alpha(pixels_of(layer.image));
        current = print_onto(photo, current, print, rect.topLeft(), layer.finish, mean);
    }
    if (!flat_run.isEmpty())
        current = layers_over(current, flat_run);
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

struct Run
{
    int top = 0;
    int height = 0;
    std::vector<uchar> pixels; // whole rows of the photo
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
        int end = std::min(printer.photo.height(), std::max(bottom, run.top + READ_STEP));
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
        try {
            run.pixels.resize(printer.row_bytes * std::size_t(run.height));
        } catch (const std::bad_alloc &) {
            vips_error("printing", "%s", "out of memory");
            return false;
        }
        for (int y = run.top; y < end; y += READ_STEP) {
            const VipsRect piece { 0, y, width, std::min(READ_STEP, end - y) };
            if (vips_region_prepare(source, &piece))
                return false;
            for (int row = 0; row < piece.height; ++row)
                std::memcpy(run.pixels.data() + std::size_t(y - run.top + row) * printer.row_bytes,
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
            const VImage rows = VImage::new_from_memory(run.pixels.data(), run.pixels.size(),
                                                        printer.photo.width(), run.height,
                                                        printer.bands_of_pixel, VIPS_FORMAT_UCHAR);
            made = print_band(rows, run.band->layers).copy_memory();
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
    const VipsRect wanted = out->valid;
    const int bottom = wanted.top + wanted.height;
    {
        std::lock_guard lock(printer->reading);
        if (printer->read_to < bottom
            && !read_rows(*printer, static_cast<VipsRegion *>(s), bottom)) {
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
                    : run->pixels.data() + std::size_t(row - run->top) * printer->row_bytes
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

// Printing layers onto the photo while it streams: Flat layers alone through the integer "over"
// of layering.cpp; otherwise the photo streamed past the bands of rows that prints which are not
// Flat reach (fabric_bands.h), each band printed by fabric_print.cpp.
//
// The photo may stream from its decoder, which reads each line once, in order, while a print
// needs the rows around it as a whole (their mean brightness, their smoothed map). So the photo
// is read by a thread of its own, in order, a little ahead of the rows asked for, into runs of
// rows kept until every pixel of them has been handed on; each band is read as one run and its
// layers prepared before it is handed on. The threads of the pipeline then copy the rows they
// are asked for and print the bands' layers onto them: decoding, printing and encoding overlap.

#include "imaging/fabric_bands.h"
#include "imaging/fabric_pipeline.h"
#include "imaging/fabric_print.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace imaging::detail {

using vips::VImage;

namespace {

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

} // namespace imaging::detail

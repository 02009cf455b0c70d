#include "imaging/read_ahead.h"
#include "imaging/vips_image.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace imaging::detail {

using vips::VImage;

namespace {

constexpr int READ_STEP = 16; // rows decoded at once
// How far the decoding runs ahead of the rows still needed: enough to keep it busy while the
// resampling catches up, little enough to hold a few megabytes.
constexpr int READ_AHEAD = 256;
// Rows kept behind the lowest row the resampling is said to need still: a cache between it and
// the rows may ask for whole tiles of them.
constexpr int KEEP_BEHIND = 64;

struct Block
{
    int top = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // whole rows
};

struct Reader
{
    VImage photo;
    std::size_t row_bytes = 0;
    std::function<int(int)> first_row_needed;
    int result_width = 0;

    std::mutex lock; // guards everything below
    std::condition_variable changed;
    std::map<int, Block> blocks; // by top row; nodes stay where they are
    int read_to = 0; // rows decoded so far
    int needed_from = 0; // rows above this are let go
    std::vector<int> handed_on; // pixels of each row of the result handed on
    int done_to = 0; // rows of the result handed on whole
    std::string failure; // the first line of what failed: every thread fails after it
    bool stopping = false;
    int waiting = 0; // threads waiting for rows not decoded yet
    std::vector<std::vector<unsigned char>> spare; // memory of blocks let go, for the next
    // A thread of libvips' own, so that the decoder's buffers are kept from strip to strip.
    GThread *thread = nullptr;

    ~Reader()
    {
        {
            std::lock_guard hold(lock);
            stopping = true;
        }
        changed.notify_all();
        if (thread)
            g_thread_join(thread);
    }
};

gpointer read_rows(gpointer data)
{
    auto *reader = static_cast<Reader *>(data);
    VipsRegion *source = vips_region_new(reader->photo.get_image());
    const int width = reader->photo.width();
    const int height = reader->photo.height();
    for (;;) {
        Block block;
        {
            std::unique_lock hold(reader->lock);
            // A thread waiting for rows not read yet is never kept waiting by the limit.
            reader->changed.wait(hold, [&] {
                return reader->stopping || !reader->failure.empty()
                        || reader->read_to < reader->needed_from + READ_AHEAD
                        || reader->waiting > 0;
            });
            if (reader->stopping || !reader->failure.empty() || reader->read_to >= height)
                break;
            // Blocks no row still to come needs give their memory to the next.
            while (!reader->blocks.empty()) {
                Block &first = reader->blocks.begin()->second;
                if (first.top + first.height > reader->needed_from)
                    break;
                reader->spare.push_back(std::move(first.pixels));
                reader->blocks.erase(reader->blocks.begin());
            }
            block.top = reader->read_to;
            if (!reader->spare.empty()) {
                block.pixels = std::move(reader->spare.back());
                reader->spare.pop_back();
            }
        }
        block.height = std::min(READ_STEP, height - block.top);
        std::string failure;
        const VipsRect piece { 0, block.top, width, block.height };
        try {
            block.pixels.resize(reader->row_bytes * std::size_t(READ_STEP));
        } catch (const std::bad_alloc &) {
            failure = "reading: out of memory";
        }
        forget_failure();
        if (failure.empty() && vips_region_prepare(source, &piece)) {
            failure = first_error_line();
            if (failure.empty())
                failure = "reading: the photo could not be read";
        }
        if (failure.empty()) {
            for (int y = 0; y < block.height; ++y)
                std::memcpy(block.pixels.data() + std::size_t(y) * reader->row_bytes,
                            VIPS_REGION_ADDR(source, 0, block.top + y), reader->row_bytes);
        }
        std::lock_guard hold(reader->lock);
        if (reader->stopping)
            break;
        if (!failure.empty()) {
            reader->failure = failure;
            reader->changed.notify_all();
            break;
        }
        const int top = block.top;
        reader->read_to = top + block.height;
        reader->blocks.emplace(top, std::move(block));
        reader->changed.notify_all();
    }
    g_object_unref(source);
    // The image may outlive its evaluation: no memory is kept for rows that will not come. The
    // last rows read stay until the image goes.
    std::lock_guard hold(reader->lock);
    reader->spare.clear();
    return nullptr;
}

// ---- The photo's rows, as the reading thread decodes them ----

struct Rows
{
    std::shared_ptr<Reader> reader;
};

void *start_rows(VipsImage *, void *a, void *)
{
    Reader *reader = static_cast<Rows *>(a)->reader.get();
    std::lock_guard hold(reader->lock);
    if (!reader->thread && !reader->stopping && reader->failure.empty()) {
        reader->thread = vips_g_thread_new("reader", read_rows, reader);
        if (!reader->thread)
            reader->failure = "reading: the photo's reading could not start";
    }
    return reader;
}

int stop_rows(void *, void *, void *)
{
    return 0;
}

int generate_rows(VipsRegion *out, void *, void *a, void *, gboolean *)
{
    Reader *reader = static_cast<Rows *>(a)->reader.get();
    const VipsRect wanted = out->valid;
    const int bottom = wanted.top + wanted.height;
    const std::size_t pixel = std::size_t(VIPS_IMAGE_SIZEOF_PEL(out->im));
    for (int y = wanted.top; y < bottom;) {
        const Block *block = nullptr;
        {
            std::unique_lock hold(reader->lock);
            if (reader->failure.empty() && reader->read_to <= y) {
                ++reader->waiting;
                reader->changed.notify_all();
                reader->changed.wait(
                        hold, [&] { return !reader->failure.empty() || reader->read_to > y; });
                --reader->waiting;
            }
            if (!reader->failure.empty())
                return failed_with(reader->failure, "reading");
            auto found = reader->blocks.upper_bound(y);
            if (found != reader->blocks.begin())
                block = &std::prev(found)->second;
            if (!block || y < reader->needed_from || y >= block->top + block->height) {
                vips_error("reading", "%s", "the photo's rows were asked for out of order");
                return -1;
            }
        }
        // The block stays while any row of it may still be needed, as this one is.
        const int end = std::min(bottom, block->top + block->height);
        for (int row = y; row < end; ++row)
            std::memcpy(VIPS_REGION_ADDR(out, wanted.left, row),
                        block->pixels.data() + std::size_t(row - block->top) * reader->row_bytes
                                + std::size_t(wanted.left) * pixel,
                        std::size_t(wanted.width) * pixel);
        y = end;
    }
    return 0;
}

// ---- The result, counted as it is handed on ----

struct Counted
{
    std::shared_ptr<Reader> reader;
    VImage result;
};

void *start_counted(VipsImage *, void *a, void *)
{
    return vips_region_new(static_cast<Counted *>(a)->result.get_image());
}

int stop_counted(void *s, void *, void *)
{
    g_object_unref(static_cast<VipsRegion *>(s));
    return 0;
}

int generate_counted(VipsRegion *out, void *s, void *a, void *, gboolean *)
{
    auto *from = static_cast<VipsRegion *>(s);
    Reader &reader = *static_cast<Counted *>(a)->reader;
    const VipsRect wanted = out->valid;
    if (vips_region_prepare(from, &wanted)
        || vips_region_region(out, from, &wanted, wanted.left, wanted.top))
        return -1;
    std::lock_guard hold(reader.lock);
    const int rows = int(reader.handed_on.size());
    for (int y = wanted.top; y < wanted.top + wanted.height; ++y)
        reader.handed_on[std::size_t(y)] += wanted.width;
    const int before = reader.done_to;
    while (reader.done_to < rows
           && reader.handed_on[std::size_t(reader.done_to)] >= reader.result_width)
        ++reader.done_to;
    if (reader.done_to != before) {
        reader.needed_from = reader.done_to == rows
                ? reader.photo.height()
                : std::max(reader.needed_from,
                           reader.first_row_needed(reader.done_to) - KEEP_BEHIND);
        reader.changed.notify_all();
    }
    return 0;
}

} // namespace

VImage resampled_ahead(const VImage &photo, const std::function<VImage(const VImage &)> &resample,
                       const std::function<int(int)> &first_row_needed)
{
    auto reader = std::make_shared<Reader>();
    reader->photo = photo;
    reader->row_bytes = VIPS_IMAGE_SIZEOF_LINE(photo.get_image());
    reader->first_row_needed = first_row_needed;
    const VImage rows = generated_image(photo, VIPS_DEMAND_STYLE_THINSTRIP,
                                        std::make_unique<Rows>(Rows { reader }), start_rows,
                                        generate_rows, stop_rows);
    const VImage result = resample(rows);
    reader->result_width = result.width();
    reader->handed_on.assign(std::size_t(result.height()), 0);
    return generated_image(result, VIPS_DEMAND_STYLE_THINSTRIP,
                           std::make_unique<Counted>(Counted { reader, result }), start_counted,
                           generate_counted, stop_counted);
}

} // namespace imaging::detail

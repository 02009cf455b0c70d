// A JPEG decoded strictly, with libjpeg driven directly: every complaint libjpeg makes fails the
// read at the row where it is made, and the file must end where its picture ends.
//
// libvips' own JPEG loader, told to fail on warnings, looks at libjpeg's warning count only when
// the next strip is asked for, so damage in the last rows was never seen; it never asks libjpeg
// to check the end of the data; and libjpeg-turbo checks Huffman codes only while little input is
// buffered (with more at hand it decodes a code that no table holds as zero, without a word). A
// damaged photo was refused or written depending on where in libjpeg's input buffer the damage
// fell. Here libjpeg is handed the file in windows too small for that unchecked path.

#include "imaging/readable_file.h"
#include "imaging/vips_image.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace imaging::detail {

using vips::VError;
using vips::VImage;

namespace {

// libjpeg-turbo decodes a block without checking its codes when at least 512 bytes per block of
// an MCU are buffered: windows smaller than one block's worth keep it on the checking path. The
// file itself is read in larger pieces.
constexpr std::size_t WINDOW_BYTES = 256;
constexpr std::size_t READ_BYTES = 64 * 1024;

struct Failure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::string text;
};

struct Input
{
    jpeg_source_mgr manager;
    std::FILE *file = nullptr;
    std::vector<JOCTET> buffer;
    std::size_t filled = 0; // bytes of `buffer` read from the file
    std::size_t given = 0; // bytes of `buffer` handed to libjpeg
};

[[noreturn]] void fail_now(j_common_ptr info)
{
    auto *failure = reinterpret_cast<Failure *>(info->err);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    failure->text = text;
    std::longjmp(failure->jump, 1);
}

// Warnings ("Corrupt JPEG data: ...") are failures; trace messages are dropped.
void on_message(j_common_ptr info, int level)
{
    if (level < 0)
        fail_now(info);
}

void init_source(j_decompress_ptr) { }

boolean fill_input(j_decompress_ptr info)
{
    auto *input = reinterpret_cast<Input *>(info->src);
    if (input->given == input->filled) {
        input->filled = std::fread(input->buffer.data(), 1, input->buffer.size(), input->file);
        input->given = 0;
        if (input->filled == 0) {
            // The data ends before the picture does: libjpeg's own warning, which fails.
            static const JOCTET end[] = { 0xFF, JPEG_EOI };
            input->manager.next_input_byte = end;
            input->manager.bytes_in_buffer = sizeof end;
            WARNMS(info, JWRN_JPEG_EOF);
            return TRUE;
        }
    }
    const std::size_t window = std::min(WINDOW_BYTES, input->filled - input->given);
    input->manager.next_input_byte = input->buffer.data() + input->given;
    input->manager.bytes_in_buffer = window;
    input->given += window;
    return TRUE;
}

void skip_input(j_decompress_ptr info, long count)
{
    auto *input = reinterpret_cast<Input *>(info->src);
    while (count > 0) {
        if (input->manager.bytes_in_buffer == 0)
            (void)fill_input(info);
        const long step = std::min<long>(count, long(input->manager.bytes_in_buffer));
        input->manager.next_input_byte += step;
        input->manager.bytes_in_buffer -= std::size_t(step);
        count -= step;
    }
}

void term_source(j_decompress_ptr) { }

struct Decoder
{
    Failure failure {};
    Input input {};
    jpeg_decompress_struct info {};
    bool created = false;
    bool started = false;
    bool invert = false; // libvips gives CMYK inverted, as Adobe writes it; so does this
    std::mutex lock; // one strip at a time, in order
    int next_row = 0;
    std::string failed; // once failed, every later strip fails with the same words

    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
        if (input.file)
            std::fclose(input.file);
    }
};

// Marks the read failed with libjpeg's words (or `text`) and reports it as a generate function
// does.
int failed(Decoder &decoder, const std::string &text)
{
    if (decoder.failed.empty())
        decoder.failed = "VipsJpeg: " + text;
    return failed_with(decoder.failed, "VipsJpeg");
}

int generate_rows(VipsRegion *out, void *, void *a, void *, gboolean *)
{
    auto &decoder = *static_cast<Decoder *>(a);
    const VipsRect wanted = out->valid;
    std::lock_guard hold(decoder.lock);
    if (!decoder.failed.empty())
        return failed_with(decoder.failed, "VipsJpeg");
    if (wanted.left != 0 || wanted.width != out->im->Xsize || wanted.top != decoder.next_row)
        return failed(decoder, "the rows were asked for out of order");
    jpeg_decompress_struct &info = decoder.info;
    if (setjmp(decoder.failure.jump))
        return failed(decoder, decoder.failure.text);
    if (!decoder.started) {
        jpeg_start_decompress(&info);
        decoder.started = true;
    }
    const std::size_t row_bytes = VIPS_REGION_SIZEOF_LINE(out);
    for (int y = wanted.top; y < wanted.top + wanted.height; ++y) {
        JSAMPROW row = VIPS_REGION_ADDR(out, 0, y);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return failed(decoder, "the picture ends early");
        if (decoder.invert)
            for (std::size_t i = 0; i < row_bytes; ++i)
                row[i] = JSAMPLE(255 - row[i]);
    }
    decoder.next_row = wanted.top + wanted.height;
    // The last rows: the data must end here (libjpeg complains of bytes left before the end
    // marker, or of a missing one, which is a failure like any other).
    if (decoder.next_row == out->im->Ysize)
        jpeg_finish_decompress(&info);
    return 0;
}

} // namespace

VImage strict_jpeg(const QString &path, const VImage &header)
{
    if (const auto reason = unreadable_reason(path))
        throw VError("VipsJpeg: " + reason->toStdString());
    auto decoder = std::make_unique<Decoder>();
    decoder->input.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!decoder->input.file)
        throw VError("VipsJpeg: the file could not be opened");
    decoder->input.buffer.resize(READ_BYTES);
    decoder->input.manager.init_source = init_source;
    decoder->input.manager.fill_input_buffer = fill_input;
    decoder->input.manager.skip_input_data = skip_input;
    decoder->input.manager.resync_to_restart = jpeg_resync_to_restart;
    decoder->input.manager.term_source = term_source;

    jpeg_decompress_struct &info = decoder->info;
    info.err = jpeg_std_error(&decoder->failure.manager);
    decoder->failure.manager.error_exit = fail_now;
    decoder->failure.manager.emit_message = on_message;
    if (setjmp(decoder->failure.jump))
        throw VError("VipsJpeg: " + decoder->failure.text);
    jpeg_create_decompress(&info);
    decoder->created = true;
    info.src = &decoder->input.manager;
    jpeg_read_header(&info, TRUE);
    jpeg_calc_output_dimensions(&info);
    // The picture libvips describes in the header, pixel for pixel: the same size and bands,
    // 8 bits, CMYK inverted as libvips inverts it.
    decoder->invert = info.out_color_space == JCS_CMYK;
    if (int(info.output_width) != header.width() || int(info.output_height) != header.height()
        || info.output_components != header.bands() || header.format() != VIPS_FORMAT_UCHAR)
        throw VError("VipsJpeg: the picture is not the one its header describes");

    // Strips in order, each asked for once whatever the threads reading them: libvips'
    // sequential cache in front, as in front of its own loader.
    const VImage rows = generated_image(header, VIPS_DEMAND_STYLE_THINSTRIP, std::move(decoder),
                                        nullptr, generate_rows, nullptr);
    return rows.sequential(VImage::option()->set("tile_height", 16));
}

} // namespace imaging::detail

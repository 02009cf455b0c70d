#pragma once

// Private to the image layer: how an Image holds its pixels, and the libvips helpers shared by
// the layer's source files. Nothing outside backend/imaging includes this header.

#include "imaging/image.h"

#include <vips/vips8>

#include <memory>
#include <string>

namespace imaging {

struct Layer;

// Always a fully computed image in memory, 8-bit, sRGB, 3 or 4 bands, so that values can be read
// from any thread without starting a libvips pipeline and errors surface where it was made.
struct Image::Impl
{
    vips::VImage pixels;
};

namespace detail {

// A sentence for the user, in the layer's translation context.
[[nodiscard]] QString tr_imaging(const char *text);

// Sets `*error` (when asked for) and returns no value.
template<typename T>
std::optional<T> failure(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return std::nullopt;
}

// Opens the file as a byte source, so that libvips never reads options out of a file name that
// happens to end in brackets.
[[nodiscard]] vips::VSource open_source(const QString &path);

// The loader libvips picked for a file, unless it is one of those blocked as not made to face
// untrusted input (the search for a loader does not look at that).
[[nodiscard]] bool loader_is_allowed(const char *loader);

// Computes `image` into memory, checked whole (WatchedImage). Throws vips::VError when the pixels
// cannot be made.
[[nodiscard]] vips::VImage computed(const vips::VImage &image);

// computed(), wrapped. Throws vips::VError when the pixels cannot be made.
[[nodiscard]] Image materialise(const vips::VImage &image);

[[nodiscard]] const vips::VImage &pixels_of(const Image &image);

// Any decoded image (CMYK, greyscale, 16 bits, palette expanded, with or without alpha) to 8-bit
// sRGB with four bands, straight alpha.
[[nodiscard]] vips::VImage to_rgba8(vips::VImage image);

// An RGB or grey image whose embedded ICC profile is not sRGB, converted through it to 8-bit
// sRGB (alpha kept); any other image as it is. CMYK is converted by to_rgba8() and to_rgb8().
[[nodiscard]] vips::VImage converted_to_srgb(const vips::VImage &image);

// The colours to_rgba8() gives, three bands, without an alpha band added and taken off again:
// an 8-bit sRGB photo passes through untouched.
[[nodiscard]] vips::VImage to_rgb8(vips::VImage image);

// For a PNG file, why its chunk layout is unsafe to hand to libpng (a chunk claiming more bytes
// than the file holds), looking at the chunks before the pixel data only or at the whole file.
[[nodiscard]] std::optional<QString> png_layout_problem(const QString &path, bool whole_file);

// Why a path cannot be decoded before its pixels are read (missing, a name that is not valid
// UTF-8, a folder, unreadable, a PNG whose header chunks lie about their length).
[[nodiscard]] std::optional<QString> file_problem(const QString &path);

// The libvips path of decode(): header checked against the size limits before the pixels are
// computed into memory, orientation applied, result in 8-bit RGBA.
[[nodiscard]] std::optional<Image> decode_file(const QString &path, QString *error, bool strict,
                                               Role role);

// What libvips reads from a file's header alone: the stored size, the orientation tag (1 when
// upright) and whether the colours are CMYK.
struct HeaderFacts
{
    QSize stored_size;
    int orientation = 1;
    bool cmyk = false;
};
[[nodiscard]] std::optional<HeaderFacts> header_facts(const QString &path);

// The layers composited "over" the base in order, on straight alpha, as a lazy image of the
// base's size and bands (3 or 4, 8-bit). Only the strips a layer covers are blended; the others
// pass through untouched, so a photo streamed from its file is read once, in order.
[[nodiscard]] vips::VImage layers_over(const vips::VImage &base, const QList<Layer> &layers);

// `image` brought to exactly `width` x `height`, lazily, with pixel centres mapped onto pixel
// centres on both axes (input x lands on (x + 0.5) * scale - 0.5): reduced with a Lanczos filter,
// enlarged with a bicubic one, edges extended by copies. Alpha, if any, must be premultiplied
// already; the format is whatever the filters give for the input's (float stays float).
[[nodiscard]] vips::VImage resample_to(const vips::VImage &image, int width, int height);

// What resize() makes of `image` (3 or 4 bands, 8-bit), lazily: computed only where it is read.
[[nodiscard]] vips::VImage resized(const vips::VImage &image, int width, int height);

// What rotate() makes of `image` (3 or 4 bands, 8-bit), lazily, with four bands.
[[nodiscard]] vips::VImage turned(vips::VImage image, double degrees);

// An image with `like`'s header (`width` pixels wide, when given) whose pixels `generate`
// makes: the layer's own passes, written in C++, as libvips operations. `state` is handed to
// `start`, `generate` and `stop`, and lives as long as the image. Throws vips::VError.
template<typename T>
[[nodiscard]] vips::VImage generated_image(const vips::VImage &like, VipsDemandStyle style,
                                           std::unique_ptr<T> state, VipsStartFn start,
                                           VipsGenerateFn generate, VipsStopFn stop, int width = 0)
{
    VipsImage *out = vips_image_new();
    VipsImage *inputs[] = { like.get_image(), nullptr };
    if (vips_image_pipeline_array(out, style, inputs)) {
        g_object_unref(out);
        throw vips::VError();
    }
    if (width > 0)
        out->Xsize = width;
    T *kept = state.release();
    g_object_set_data_full(G_OBJECT(out), "tarvolin-state", kept,
                           [](gpointer p) { delete static_cast<T *>(p); });
    if (vips_image_generate(out, start, generate, stop, kept, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    return vips::VImage(out);
}

// What failed on this thread since forget_failure() was last called on it: the failure a pass of
// the layer's own reported there (failed_with()), else the first line of libvips' error text as
// it stands, empty when there is none. libvips keeps one error text for all threads, which
// another thread may clear or add to meanwhile; a thread that asks for pixels and sees them fail
// calls forget_failure() before asking, and this after.
[[nodiscard]] std::string first_error_line();
void forget_failure();

// Reports `failure` through libvips' errors as the line it was ("Domain: words", or under
// `domain` when it has none), so that the sentence the user gets names what failed first, and
// notes it for first_error_line() on this thread. Returns -1, as a failed generate function does.
int failed_with(const std::string &failure, const char *domain);

// A picture computed by one of libvips' sinks (an encoder, a copy into memory) that does not take
// the sink's word for it: a sink may report success although one of its strips failed (a photo
// whose last rows failed to decode was now and then written without them). Every strip of
// `image()` that fails is noted; require_whole() throws vips::VError with the first failure, or
// when some row was never made, whatever the sink said.
class WatchedImage
{
public:
    explicit WatchedImage(const vips::VImage &image);
    [[nodiscard]] const vips::VImage &image() const { return watched; }
    void require_whole() const;

    struct State;

private:
    std::shared_ptr<State> state;
    vips::VImage watched;
};

// A JPEG file opened for strict decoding, its rows read in order: every complaint of libjpeg
// ("Corrupt JPEG data", an end that comes early, bytes left over at the end) fails the strip it
// comes in. `header` is libvips' reading of the same file's header; the image has its size,
// bands and metadata and the pixels libvips' own loader gives. Throws vips::VError.
[[nodiscard]] vips::VImage strict_jpeg(const QString &path, const vips::VImage &header);

// The first line of libvips' error text, for the end of a user-facing sentence; never empty.
[[nodiscard]] QString reason_of(const vips::VError &error);

// "sentence (detail)", or the sentence alone when there is no detail: a plain sentence first, the
// technical words after it.
[[nodiscard]] QString with_detail(const QString &sentence, const QString &detail);

// "The image file is damaged: {path} ({detail})".
[[nodiscard]] QString damaged_message(const QString &path, const QString &detail);

// The loader libvips picks for a file, or null when it is none the layer may use (none at all, or
// one blocked as not made to face untrusted input). Sets `*error` to the sentence for the user.
[[nodiscard]] const char *allowed_loader(const QString &path, QString *error);

// Whether `loader` (as allowed_loader() names it) reads `format` ("jpeg", "webp", "png").
[[nodiscard]] bool loader_reads(const char *loader, const char *format);

// How strictly a loader is asked to decode: JPEG fails on libjpeg's warnings too ("Corrupt JPEG
// data: ..." leaves grey or wrong pixels with no error), the others on errors; lenient on nothing.
[[nodiscard]] VipsFailOn fail_level(const char *loader, bool strict);

// The file opened lazily for decoding after its loader and declared size have been checked:
// sequential access unless the stored orientation needs the whole image. Throws vips::VError
// when the header cannot be read; gives no value with `*error` set when refused.
[[nodiscard]] std::optional<vips::VImage> open_checked(const QString &path, Role role, bool strict,
                                                       QString *error);

} // namespace detail
} // namespace imaging

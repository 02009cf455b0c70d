#include "imaging/compose.h"

#include "imaging/byte_target.h"
#include "imaging/eps.h"
#include "imaging/fabric_pipeline.h"
#include "imaging/flat_areas.h"
#include "imaging/read_ahead.h"
#include "imaging/vips_image.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <new>

namespace imaging {

using detail::failure;
using detail::tr_imaging;
using vips::VError;
using vips::VImage;

namespace {

// 8-bit sRGB colours with an alpha band only when the photo has one: an opaque photo is resampled
// in 8 bits and stays three bands all the way to the encoder.
VImage photo_bands(VImage image, bool to_srgb)
{
    if (to_srgb)
        image = detail::converted_to_srgb(image);
    return image.has_alpha() ? detail::to_rgba8(image) : detail::to_rgb8(image);
}

// The photo as a lazy libvips image, orientation applied, its colours as photo_bands() gives them
// without conversion; the conversion to sRGB is left to the caller.
std::optional<VImage> open_photo(const QString &path, QString *error)
{
    if (const auto problem = detail::file_problem(path))
        return failure<VImage>(error, *problem);
    if (detail::looks_like_postscript(path)) {
        const std::optional<Image> decoded = decode(path, error);
        if (!decoded)
            return std::nullopt;
        return detail::pixels_of(*decoded);
    }
    std::optional<VImage> photo = detail::open_checked(path, Role::Photo, true, error);
    if (!photo)
        return std::nullopt;
    try {
        // Strips flow from the decoder to the encoder in file order; only a photo that must be
        // turned needs the whole of it at once.
        return photo->autorot();
    } catch (const VError &e) {
        return failure<VImage>(error, detail::damaged_message(path, detail::reason_of(e)));
    }
}

// The composition's photo, lazy when it streams from its file.
std::optional<VImage> photo_of(const Composition &composition, QString *error)
{
    std::optional<VImage> photo;
    if (!composition.photo.is_null())
        photo = detail::pixels_of(composition.photo);
    else
        photo = open_photo(composition.photo_path, error);
    if (!photo)
        return std::nullopt;
    try {
        return photo_bands(*photo, composition.for_outputs);
    } catch (const VError &e) {
        return failure<VImage>(
                error, detail::damaged_message(composition.photo_path, detail::reason_of(e)));
    }
}

// Exact-size resampling of the photo, aligned as resize() aligns any image. With alpha, colours
// are premultiplied around it as resize() does; an opaque photo is resampled in 8 bits directly.
VImage resample(const VImage &photo, QSize size)
{
    if (photo.width() == size.width() && photo.height() == size.height())
        return photo;
    if (photo.bands() == 4)
        return (detail::resample_to(photo.premultiply(), size.width(), size.height())
                        .unpremultiply()
                + 0.5)
                .cast(VIPS_FORMAT_UCHAR);
    return detail::resample_to(photo, size.width(), size.height());
}

// The photo resampled as resample() does; one streamed from its file is decoded on a thread of
// its own meanwhile.
VImage resampled(const VImage &photo, QSize size)
{
    if (photo.get_image()->dtype != VIPS_IMAGE_PARTIAL)
        return resample(photo, size);
    const double vscale = double(size.height()) / photo.height();
    const double hscale = double(size.width()) / photo.width();
    const bool kept = photo.width() == size.width() && photo.height() == size.height();
    return detail::resampled_ahead(
            photo, [size](const VImage &rows) { return resample(rows, size); },
            [=](int row) {
                if (kept)
                    return row;
                const double lo = detail::resampled_span(row, row + 1, vscale, hscale).lo;
                return std::max(0, int(std::floor(lo)));
            });
}

std::optional<VImage> build(const Composition &composition, QString *error)
{
    if (composition.size.width() < 1 || composition.size.height() < 1
        || !size_is_acceptable(composition.size.width(), composition.size.height()))
        return failure<VImage>(error, output_too_large_message(composition.size));
    std::optional<VImage> photo = photo_of(composition, error);
    if (!photo)
        return std::nullopt;
    try {
        // An opaque photo stays three bands all the way: the layers are blended straight into
        // its colours, and only in the strips they cover.
        VImage image
                = detail::print_layers(resampled(*photo, composition.size), composition.layers);
        if (image.bands() == 4 && !composition.for_outputs)
            image = image.extract_band(0, VImage::option()->set("n", 3));
        return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    } catch (const VError &e) {
        return failure<VImage>(
                error,
                detail::with_detail(tr_imaging("The picture could not be composed: %1")
                                            .arg(composition.photo_path),
                                    detail::reason_of(e)));
    }
}

// Decoding happens while the pipeline runs, so this is where a damaged photo shows itself.
QString pipeline_failure(const Composition &composition, const VError &e)
{
    return detail::damaged_message(composition.photo_path, detail::reason_of(e));
}

} // namespace

namespace detail {

vips::VTarget target_for(const ByteSink *sink)
{
    VipsTargetCustom *target = vips_target_custom_new();
    g_signal_connect(target, "write",
                     G_CALLBACK(+[](VipsTargetCustom *, const void *data, gint64 length,
                                    const ByteSink *out) -> gint64 {
                         try {
                             if ((*out)(static_cast<const char *>(data), qint64(length)))
                                 return length;
                         } catch (const std::bad_alloc &) { }
                         return -1; // the encoder fails with a write error
                     }),
                     const_cast<ByteSink *>(sink));
    return vips::VTarget(VIPS_TARGET(target));
}

} // namespace detail

using detail::target_for;

QString output_too_large_message(QSize size)
{
    return tr_imaging("The mockup would be %1 x %2 pixels, more than a picture may have (%3 "
                      "megapixels and %4 pixels a side): choose a smaller export scale.")
            .arg(size.width())
            .arg(size.height())
            .arg(MAX_PIXELS / 1'000'000)
            .arg(MAX_SIDE);
}

std::optional<Image> decode_photo(const QString &path, QString *error, PhotoBuffers *buffers)
{
    const std::optional<VImage> opened = open_photo(path, error);
    if (!opened)
        return std::nullopt;
    try {
        const VImage photo = photo_bands(*opened, false);
        const int width = photo.width();
        const int height = photo.height();
        const std::size_t line = VIPS_IMAGE_SIZEOF_LINE(photo.get_image());
        const std::size_t bytes = line * std::size_t(height);
        std::shared_ptr<unsigned char> memory;
        try {
            memory = buffers
                    ? buffers->take(bytes)
                    : std::shared_ptr<unsigned char>(new unsigned char[bytes],
                                                     std::default_delete<unsigned char[]>());
        } catch (const std::bad_alloc &) {
            return failure<Image>(error, detail::damaged_message(path, "out of memory"));
        }
        // Strip by strip on this thread, as the streamed photo is read: libvips' strips are copied
        // into the memory once, and a strip that fails to decode fails here with its own words.
        constexpr int STRIP = 16;
        VipsRegion *region = vips_region_new(photo.get_image());
        detail::forget_failure();
        std::string failed;
        for (int top = 0; top < height && failed.empty(); top += STRIP) {
            const VipsRect piece { 0, top, width, std::min(STRIP, height - top) };
            if (vips_region_prepare(region, &piece)) {
                failed = detail::first_error_line();
                if (failed.empty())
                    failed = "the photo could not be read";
                break;
            }
            for (int y = top; y < piece.top + piece.height; ++y)
                std::memcpy(memory.get() + std::size_t(y) * line, VIPS_REGION_ADDR(region, 0, y),
                            line);
        }
        g_object_unref(region);
        if (!failed.empty()) {
            vips_error_clear();
            return failure<Image>(error,
                                  detail::damaged_message(path, QString::fromStdString(failed)));
        }
        VImage pixels = VImage::new_from_memory(memory.get(), bytes, width, height, photo.bands(),
                                                photo.format());
        // The memory goes back to its pool with the last image that reads it.
        g_signal_connect_data(
                pixels.get_image(), "close", G_CALLBACK(+[](VipsImage *, gpointer kept) {
                    delete static_cast<std::shared_ptr<unsigned char> *>(kept);
                }),
                new std::shared_ptr<unsigned char>(std::move(memory)), nullptr, GConnectFlags(0));
        // Told its colours' meaning directly: an operation over it would make the photo a lazy
        // image again, which the composition would then stream as if from its file.
        pixels.get_image()->Type = photo.interpretation();
        // The profile stays with the colours, for a conversion to sRGB made later.
        if (photo.get_typeof(VIPS_META_ICC_NAME) != 0) {
            size_t length = 0;
            const void *profile = photo.get_blob(VIPS_META_ICC_NAME, &length);
            vips_image_set_blob_copy(pixels.get_image(), VIPS_META_ICC_NAME, profile, length);
        }
        auto impl = std::make_shared<Image::Impl>();
        impl->pixels = pixels;
        return Image(std::move(impl));
    } catch (const VError &e) {
        return failure<Image>(error, detail::damaged_message(path, detail::reason_of(e)));
    }
}

std::optional<Image> compose_flat(const Composition &composition, QString *error)
{
    const std::optional<VImage> image = build(composition, error);
    if (!image)
        return std::nullopt;
    try {
        return detail::materialise(*image);
    } catch (const VError &e) {
        return failure<Image>(error, pipeline_failure(composition, e));
    }
}

bool compose_jpeg_to(const Composition &composition, int quality, const ByteSink &sink,
                     QString *error)
{
    if (quality < 1 || quality > 100) {
        failure<bool>(error,
                      tr_imaging("The JPEG quality %1 is not between 1 and 100.").arg(quality));
        return false;
    }
    const std::optional<VImage> image = build(composition, error);
    if (!image)
        return false;
    bool refused = false;
    const ByteSink counted = [&sink, &refused](const char *data, qint64 length) {
        refused = !sink(data, length);
        return !refused;
    };
    // The encoder's word that every strip was made is not taken: each is checked.
    const detail::WatchedImage watched(*image);
    try {
        // No metadata: a photo's GPS position and camera details do not belong in a mockup
        // handed to customers, and its stale orientation tag would turn the mockup again.
        // Chroma at half resolution, as cameras and libjpeg's defaults store photos: at high
        // quality libvips would otherwise keep it whole, which costs a third more time for
        // colour detail a photo does not have.
        watched.image().write_to_target(".jpg", target_for(&counted),
                                        VImage::option()
                                                ->set("Q", quality)
                                                ->set("strip", true)
                                                ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
        watched.require_whole();
        return true;
    } catch (const VError &e) {
        if (refused) {
            vips_error_clear();
            failure<bool>(
                    error,
                    tr_imaging("The picture could not be written: %1").arg(composition.photo_path));
            return false;
        }
        try {
            watched.require_whole(); // the failed strip's own words, when one failed
            failure<bool>(error, pipeline_failure(composition, e));
        } catch (const VError &strip) {
            failure<bool>(error, pipeline_failure(composition, strip));
        }
        return false;
    }
}

std::optional<QByteArray> compose_jpeg(const Composition &composition, int quality, QString *error)
{
    QByteArray bytes;
    // Room for a photo-like picture at the highest quality: the encoder writes straight into it,
    // and pages never written are never touched.
    const QSize size = composition.size;
    if (size.width() > 0 && size.height() > 0 && size_is_acceptable(size.width(), size.height()))
        bytes.reserve(qsizetype(
                std::min<qint64>(qint64(size.width()) * size.height() + 65536, qint64(1) << 30)));
    const ByteSink append = [&bytes](const char *data, qint64 length) {
        bytes.append(data, qsizetype(length));
        return true;
    };
    if (!compose_jpeg_to(composition, quality, append, error))
        return std::nullopt;
    return bytes;
}

} // namespace imaging

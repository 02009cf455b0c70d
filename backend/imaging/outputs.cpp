#include "imaging/outputs.h"

#include "imaging/byte_target.h"
#include "imaging/png_writer.h"
#include "imaging/vips_image.h"

#include <cmath>
#include <cstring>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

namespace imaging {

using detail::failure;
using detail::tr_imaging;
using vips::VError;
using vips::VImage;

namespace {

// The fields every image has; anything else a photo brought along (EXIF, XMP, IPTC, its
// profile, comments) is metadata that does not belong in a file handed to customers.
bool is_basic_field(const char *name)
{
    static const char *const basic[]
            = { "width",   "height",  "bands", "format", "coding",  "interpretation",
                "xoffset", "yoffset", "xres",  "yres",   "filename" };
    for (const char *field : basic)
        if (std::strcmp(field, name) == 0)
            return true;
    return false;
}

// libvips' built-in sRGB profile (empty if it has none).
std::string_view srgb_profile()
{
    static const std::string_view profile = [] {
        VipsBlob *blob = nullptr;
        if (vips_profile_load("srgb", &blob, nullptr) != 0 || !blob) {
            vips_error_clear();
            return std::string_view();
        }
        size_t length = 0;
        const void *data = vips_blob_get(blob, &length);
        // Kept for the life of the process, as the profile is built in.
        return std::string_view(static_cast<const char *>(data), length);
    }();
    return profile;
}

// `image` with no metadata but the sRGB profile and the resolution.
VImage with_output_metadata(const VImage &image, int dpi)
{
    VImage out = image.copy();
    gchar **fields = vips_image_get_fields(out.get_image());
    for (gchar **field = fields; field && *field; ++field)
        if (!is_basic_field(*field))
            vips_image_remove(out.get_image(), *field);
    g_strfreev(fields);

    if (const std::string_view srgb = srgb_profile(); !srgb.empty())
        vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, srgb.data(), srgb.size());
    // JPEG and PNG state it in their own fields; for WebP and AVIF libvips writes an EXIF block
    // that holds only the resolution (and the picture's size and orientation).
    const double per_mm = dpi / 25.4;
    return out.copy(VImage::option()
                            ->set("xres", per_mm)
                            ->set("yres", per_mm)
                            ->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage on_background(const VImage &image, const QColor &background)
{
    return image
            .flatten(VImage::option()->set("background",
                                           std::vector<double> { double(background.red()),
                                                                 double(background.green()),
                                                                 double(background.blue()) }))
            .cast(VIPS_FORMAT_UCHAR);
}

// The mockup placed on the canvas: centred on the background (transparent where alpha is kept),
// or cropped.
VImage placed(VImage image, const OutputFile &file_form, bool alpha)
{
    if (image.width() == file_form.canvas.width() && image.height() == file_form.canvas.height())
        return image;
    if (file_form.offset.x() < 0 || file_form.offset.y() < 0)
        return image.extract_area(std::max(0, -file_form.offset.x()),
                                  std::max(0, -file_form.offset.y()),
                                  std::min(image.width(), file_form.canvas.width()),
                                  std::min(image.height(), file_form.canvas.height()));
    std::vector<double> colour { double(file_form.background.red()),
                                 double(file_form.background.green()),
                                 double(file_form.background.blue()) };
    if (alpha && image.bands() == 3)
        image = image.bandjoin_const({ 255 });
    if (image.bands() == 4)
        colour.push_back(alpha ? 0.0 : 255.0);
    return image.embed(
            file_form.offset.x(), file_form.offset.y(), file_form.canvas.width(),
            file_form.canvas.height(),
            VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", colour));
}

const char *suffix_of(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Jpeg: return ".jpg";
    case OutputFormat::Png: return ".png";
    case OutputFormat::Webp: return ".webp";
    case OutputFormat::Avif: return ".avif";
    }
    return ".jpg";
}

vips::VOption *options_for(const OutputFile &file_form)
{
    vips::VOption *options = VImage::option()->set("strip", false);
    switch (file_form.format) {
    case OutputFormat::Jpeg:
        // Chroma at half resolution, as the plain mockup is written.
        return options->set("Q", file_form.quality)
                ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON);
    case OutputFormat::Png: // written by write_png()
        return options;
    case OutputFormat::Webp:
        return options->set("Q", file_form.quality)->set("effort", WEBP_EFFORT);
    case OutputFormat::Avif:
        return options->set("Q", file_form.quality)
                ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)
                ->set("effort", AVIF_EFFORT);
    }
    return options;
}

} // namespace

Image resize_for_outputs(const Image &picture, int width, int height)
{
    if (picture.is_null() || width < 1 || height < 1)
        return {};
    const VImage &in = detail::pixels_of(picture);
    if (in.bands() != 3 || in.format() != VIPS_FORMAT_UCHAR)
        return resize(picture, width, height);
    if (width == in.width() && height == in.height())
        return picture;
    try {
        return detail::materialise(detail::resample_to(in, width, height));
    } catch (const VError &) {
        return {};
    }
}

std::optional<Image> compose_for_outputs(Composition composition, QString *error)
{
    composition.for_outputs = true;
    return compose_flat(composition, error);
}

bool write_output(const Image &mockup, const OutputFile &file_form, const ByteSink &sink,
                  const QString &shown_name, QString *error)
{
    if (mockup.is_null() || file_form.canvas.width() < 1 || file_form.canvas.height() < 1) {
        failure<bool>(error, tr_imaging("The picture %1 could not be made.").arg(shown_name));
        return false;
    }
    if (file_form.quality < 1 || file_form.quality > 100) {
        failure<bool>(
                error,
                tr_imaging("The quality %1 is not between 1 and 100.").arg(file_form.quality));
        return false;
    }
    const bool alpha = file_form.keep_alpha
            && (file_form.format == OutputFormat::Png || file_form.format == OutputFormat::Webp);
    bool refused = false;
    const ByteSink counted = [&sink, &refused](const char *data, qint64 length) {
        refused = !sink(data, length);
        return !refused;
    };
    try {
        VImage image = placed(detail::pixels_of(mockup), file_form, alpha);
        if (image.bands() == 4 && !alpha)
            image = on_background(image, file_form.background);
        // PNG through our own encoder, which states the profile and the resolution itself.
        if (file_form.format == OutputFormat::Png) {
            if (detail::write_png(image, file_form.dpi, srgb_profile(), counted))
                return true;
            failure<bool>(error,
                          tr_imaging("The picture could not be written: %1").arg(shown_name));
            return false;
        }
        image = with_output_metadata(image, file_form.dpi);
        image.write_to_target(suffix_of(file_form.format), detail::target_for(&counted),
                              options_for(file_form));
#if defined(__GLIBC__)
        // The AV1 encoder's threads leave tens of megabytes in the allocator's arenas of
        // threads each time, more with every file: a run of many products grew by 50 MB a
        // product. Handed back to the system here (about 5 ms).
        if (file_form.format == OutputFormat::Avif)
            malloc_trim(0);
#endif
        return true;
    } catch (const VError &e) {
        if (refused) {
            vips_error_clear();
            failure<bool>(error,
                          tr_imaging("The picture could not be written: %1").arg(shown_name));
            return false;
        }
        failure<bool>(error,
                      detail::with_detail(
                              tr_imaging("The picture %1 could not be encoded.").arg(shown_name),
                              detail::reason_of(e)));
        return false;
    }
}

} // namespace imaging

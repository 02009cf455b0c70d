#include "imaging/display_read.h"

#include "imaging/eps.h"
#include "imaging/image.h"
#include "imaging/readable_file.h"
#include "imaging/vips_image.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>

namespace imaging {

using vips::VError;
using vips::VImage;

namespace {

// Qt refuses anything over 128 MB by default, which a 45-megapixel photo already is; the layer's
// own limit is the one that counts, and it has been checked before this is used.
int allocation_limit_mb()
{
    return int((MAX_PIXELS * 4 + (1 << 20) - 1) >> 20) + 1;
}

// Qt's readers turn a JPEG or PNG cut short into an image grey or black below the cut, with only
// a logged warning. A file that does not end the way its format ends goes to the strict decoder.
bool ends_completely(const QString &path, const QByteArray &format)
{
    if (unreadable_reason(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (format == "jpeg") {
        // Some cameras pad after the end marker; a file with a video appended after it simply
        // takes the strict path.
        file.seek(std::max<qint64>(0, size - 4096));
        const QByteArray tail = file.readAll();
        return tail.contains("\xFF\xD9");
    }
    if (format == "png") {
        file.seek(std::max<qint64>(0, size - 64));
        return file.readAll().contains("IEND");
    }
    if (format == "webp") {
        const QByteArray head = file.read(12);
        if (head.size() < 12 || !head.startsWith("RIFF"))
            return false;
        const qint64 declared = qFromLittleEndian<quint32>(head.constData() + 4);
        return size >= declared + 8;
    }
    return true;
}

QImage read_with_qt(QImageReader &reader, const QSize &scaled, QString *error)
{
    reader.setAllocationLimit(allocation_limit_mb());
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image;
    if (!reader.read(&image)) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return image;
}

// The decoded picture in the byte order of Qt's native formats: premultiplied when there is
// transparency, so that QPixmap keeps the buffer instead of converting a copy. An opaque 8-bit
// sRGB picture (most photos) is only reordered, with no pass through four bands first.
VImage to_native_order(VImage image, bool alpha)
{
    const bool plain_rgb = !alpha && image.bands() == 3 && image.format() == VIPS_FORMAT_UCHAR
            && image.interpretation() == VIPS_INTERPRETATION_sRGB;
    if (!plain_rgb) {
        image = detail::to_rgba8(image);
        if (alpha)
            image = (image.premultiply() + 0.5).cast(VIPS_FORMAT_UCHAR);
    }
    const VImage r = image.extract_band(0), g = image.extract_band(1), b = image.extract_band(2);
    // QImage's 32-bit formats are 0xAARRGGBB words in the machine's own byte order.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        const VImage bgr = VImage::bandjoin({ b, g, r });
        return plain_rgb ? bgr.bandjoin_const({ 255 }) : bgr.bandjoin(image.extract_band(3));
    } else {
        const VImage a = plain_rgb ? (r * 0 + 255).cast(VIPS_FORMAT_UCHAR) : image.extract_band(3);
        return VImage::bandjoin({ a, r, g, b });
    }
}

// Computes `image` (lazy RGBA) straight into the buffer the QImage keeps: one copy in memory.
QImage to_qimage_native(const VImage &rgba, bool alpha)
{
    const VImage native = to_native_order(rgba, alpha);
    size_t length = 0;
    void *memory = native.write_to_memory(&length);
    const int width = native.width();
    const int height = native.height();
    if (!memory || length != size_t(width) * size_t(height) * 4) {
        g_free(memory);
        return {};
    }
    return QImage(
            static_cast<uchar *>(memory), width, height, qsizetype(width) * 4,
            alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32,
            [](void *data) { g_free(data); }, memory);
}

// One decode of the file through the layer's own decoder, strict or not.
QImage decode_native(const QString &path, const DisplayOptions &options, bool strict,
                     QString *error)
{
    const std::optional<VImage> opened = detail::open_checked(path, options.role, strict, error);
    if (!opened)
        return {};
    try {
        VImage image = opened->autorot();
        const bool alpha = image.has_alpha();
        if (options.max_side > 0
            && (image.width() > options.max_side || image.height() > options.max_side)) {
            image = detail::to_rgba8(image).thumbnail_image(
                    options.max_side,
                    VImage::option()
                            ->set("height", options.max_side)
                            ->set("size", VIPS_SIZE_DOWN)
                            ->set("no_rotate", true));
        }
        return to_qimage_native(image, alpha);
    } catch (const VError &e) {
        if (error)
            *error = detail::damaged_message(path, detail::reason_of(e));
        return {};
    }
}

} // namespace

QImage read_for_display(const QString &path, QString *error, const DisplayOptions &options,
                        QString *damage)
{
    if (const auto problem = detail::file_problem(path)) {
        if (error)
            *error = *problem;
        return {};
    }
    if (detail::looks_like_postscript(path)) {
        DecodeOptions decode_options;
        decode_options.role = options.role;
        decode_options.stop = options.stop;
        if (options.max_side > 0)
            decode_options.eps_min_longer_side
                    = std::min(decode_options.eps_min_longer_side, options.max_side);
        const auto image = decode(path, error, decode_options);
        if (!image)
            return {};
        QImage shown = image->to_qimage();
        if (options.max_side > 0
            && (shown.width() > options.max_side || shown.height() > options.max_side))
            shown = shown.scaled(options.max_side, options.max_side, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        return shown;
    }

    QString strict_error;
    QImage image = decode_native(path, options, true, &strict_error);
    if (!image.isNull())
        return image;
    // Refused from its header (not an image, too large): nothing more to try.
    const auto facts = detail::header_facts(path);
    if (!facts || !detail::allowed_loader(path, nullptr)
        || !size_is_acceptable(facts->stored_size.width(), facts->stored_size.height(),
                               options.role)) {
        if (error)
            *error = strict_error;
        return {};
    }
    // Damaged data: show what decodes, and say what the export will say.
    image = decode_native(path, options, false, nullptr);
    if (image.isNull()) {
        if (error)
            *error = strict_error;
        return {};
    }
    if (damage)
        *damage = strict_error;
    return image;
}

QImage read_thumbnail(const QString &path, int max_side)
{
    if (max_side < 1 || detail::file_problem(path))
        return {};
    const QSize box(max_side, max_side);

    if (detail::looks_like_postscript(path)) {
        DecodeOptions options;
        options.eps_min_longer_side = max_side;
        options.role = Role::Logo;
        const auto decoded = decode(path, nullptr, options);
        const QImage image = decoded ? decoded->to_qimage() : QImage();
        if (image.isNull() || (image.width() <= max_side && image.height() <= max_side))
            return image;
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    // The files the canvas and the export refuse get no thumbnail either.
    const char *loader = detail::allowed_loader(path, nullptr);
    const auto facts = detail::header_facts(path);
    if (!loader || !facts
        || !size_is_acceptable(facts->stored_size.width(), facts->stored_size.height()))
        return {};

    // Qt's JPEG reader scales in the DCT, the fastest way to a small picture; it turns CMYK into
    // RGB without the colour profile, so CMYK goes through the layer, as on the canvas.
    if (!facts->cmyk && QImageReader::imageFormat(path) == "jpeg"
        && ends_completely(path, "jpeg")) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize declared = facts->stored_size;
        // The scaled size is applied before the orientation; inside a square either way.
        const QSize fitted = declared.width() <= max_side && declared.height() <= max_side
                ? declared
                : declared.scaled(box, Qt::KeepAspectRatio);
        const QImage image = read_with_qt(reader, fitted.expandedTo(QSize(1, 1)), nullptr);
        if (!image.isNull())
            return image;
    }

    try {
        const auto fit = VImage::option()->set("height", max_side)->set("size", VIPS_SIZE_DOWN);
        VImage thumbnail;
        const bool webp = detail::loader_reads(loader, "webp");
        if (webp || detail::loader_reads(loader, "jpeg")) {
            // These shrink while loading. The thumbnail operation passes the loader its options
            // as text; a WebP cut short is caught by its length.
            if (webp && !ends_completely(path, "webp"))
                return {};
            thumbnail = VImage::thumbnail_source(detail::open_source(path), max_side,
                                                 fit->set("option_string", "fail_on=error"));
        } else {
            // Formats without shrink-on-load (PNG, ...) are read in full and shrunk as they
            // stream: read them strictly, so a damaged file gives no thumbnail rather than a
            // part-grey one.
            VImage image = VImage::new_from_source(detail::open_source(path), "",
                                                   VImage::option()
                                                           ->set("access",
                                                                 facts->orientation > 1
                                                                         ? VIPS_ACCESS_RANDOM
                                                                         : VIPS_ACCESS_SEQUENTIAL)
                                                           ->set("fail_on", VIPS_FAIL_ON_ERROR));
            thumbnail = image.autorot().thumbnail_image(max_side, fit->set("no_rotate", true));
        }
        return detail::materialise(detail::to_rgba8(thumbnail)).to_qimage();
    } catch (const VError &) {
        return {};
    }
}

} // namespace imaging

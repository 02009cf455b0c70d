#include "imaging/display_read.h"

#include "imaging/eps.h"
#include "imaging/image.h"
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

QString too_large(const QString &path, const QSize &size)
{
    return QCoreApplication::translate("imaging",
                                       "The image is too large to open (%1 x %2 pixels): %3")
            .arg(size.width())
            .arg(size.height())
            .arg(path);
}

// Qt's readers turn a JPEG or PNG cut short into an image grey or black below the cut, with only
// a logged warning. A file that does not end the way its format ends goes to the strict decoder.
bool ends_completely(const QString &path, const QByteArray &format)
{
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

QImage decode_with_layer(const QString &path, QString *error, const DecodeOptions &options = {})
{
    const auto image = decode(path, error, options);
    return image ? image->to_qimage() : QImage();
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

} // namespace

QImage read_for_display(const QString &path, QString *error)
{
    if (const auto problem = detail::file_problem(path)) {
        if (error)
            *error = *problem;
        return {};
    }
    if (detail::looks_like_postscript(path))
        return decode_with_layer(path, error);

    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead())
        return decode_with_layer(path, error);

    const QSize declared = reader.size();
    if (declared.isValid() && !size_is_acceptable(declared.width(), declared.height())) {
        if (error)
            *error = too_large(path, declared);
        return {};
    }
    if (!ends_completely(path, format))
        return decode_with_layer(path, error);
    // Qt's PNG reader also reads the chunks after the pixels, where libvips stops.
    if (format == "png" && detail::png_layout_problem(path, true))
        return decode_with_layer(path, error);

    // Qt applies the orientation tag of JPEG files only, and turns CMYK into RGB without the
    // colour profile; the export sees both, so such files are shown the way the export sees them.
    if (const auto facts = detail::header_facts(path)) {
        if (facts->cmyk || (facts->orientation > 1 && format != "jpeg"))
            return decode_with_layer(path, error);
    }

    QImage image = read_with_qt(reader, {}, nullptr);
    if (image.isNull())
        return decode_with_layer(path, error);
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
        const QImage image = decode_with_layer(path, nullptr, options);
        if (image.isNull() || (image.width() <= max_side && image.height() <= max_side))
            return image;
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (reader.format() == "jpeg" && reader.canRead()) {
            const QSize declared = reader.size();
            if (!declared.isValid() || !size_is_acceptable(declared.width(), declared.height()))
                return {};
            if (ends_completely(path, "jpeg")) {
                // The scaled size is applied before the orientation; inside a square either way.
                const QSize fitted = declared.width() <= max_side && declared.height() <= max_side
                        ? declared
                        : declared.scaled(box, Qt::KeepAspectRatio);
                const QImage image = read_with_qt(reader, fitted.expandedTo(QSize(1, 1)), nullptr);
                if (!image.isNull())
                    return image;
            }
        }
    }

    const auto facts = detail::header_facts(path);
    if (!facts || !size_is_acceptable(facts->stored_size.width(), facts->stored_size.height()))
        return {};
    try {
        const QByteArray name = QFile::encodeName(path);
        const auto fit = VImage::option()->set("height", max_side)->set("size", VIPS_SIZE_DOWN);
        VImage thumbnail;
        if (QImageReader::imageFormat(path) == "webp") {
            // WebP shrinks while loading; the thumbnail loader does not honour fail_on, so a
            // file cut short is caught by its length.
            if (!ends_completely(path, "webp"))
                return {};
            thumbnail = VImage::thumbnail_source(vips::VSource::new_from_file(name.constData()),
                                                 max_side, fit);
        } else {
            // Formats without shrink-on-load (PNG, ...) are read in full anyway: read them
            // strictly, so a damaged file gives no thumbnail rather than a part-grey one.
            VImage image = VImage::new_from_source(
                    vips::VSource::new_from_file(name.constData()), "",
                    VImage::option()
                            ->set("access",
                                  facts->orientation > 1 ? VIPS_ACCESS_RANDOM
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

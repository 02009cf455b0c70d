#include "imaging/eps.h"
#include "imaging/image.h"
#include "imaging/readable_file.h"
#include "imaging/vips_image.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace imaging {

using detail::failure;
using detail::loader_is_allowed;
using detail::open_source;
using detail::tr_imaging;
using vips::VError;
using vips::VImage;
using vips::VSource;

namespace detail {

QString tr_imaging(const char *text)
{
    return QCoreApplication::translate("imaging", text);
}

VSource open_source(const QString &path)
{
    // Never a pipe or a device: opening one could wait for ever.
    if (const auto reason = unreadable_reason(path))
        throw VError(reason->toStdString());
    return VSource::new_from_file(QFile::encodeName(path).constData());
}

bool loader_is_allowed(const char *loader)
{
    if (!loader)
        return false;
    const auto *found = vips_class_find("VipsOperation", loader);
    if (!found)
        return false;
    const auto flags = VIPS_OPERATION_CLASS(found)->flags;
    return !(flags & (VIPS_OPERATION_BLOCKED | VIPS_OPERATION_UNTRUSTED));
}

// libpng (under Qt's reader and libvips alike) allocates a chunk's declared length before reading
// it: a 121-byte PNG whose text chunk claims 2 GB took 2 GB and 15 seconds to be refused. The
// chunk lengths are walked first, and a file whose chunks run past its end is not handed on.
// Up to the first IDAT chunk when `whole_file` is false: what a header read touches.
std::optional<QString> png_layout_problem(const QString &path, bool whole_file)
{
    if (const auto reason = unreadable_reason(path))
        return reason;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    if (file.read(8) != QByteArrayLiteral("\x89PNG\r\n\x1a\n"))
        return std::nullopt;
    const qint64 size = file.size();
    qint64 at = 8;
    while (true) {
        if (!file.seek(at))
            return tr_imaging("the file could not be read");
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return tr_imaging("the file ends before its last chunk");
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        const bool letters = std::all_of(type.begin(), type.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
        if (!letters || length > 0x7FFFFFFFu)
            return tr_imaging("a chunk header is corrupt");
        if (at + 12 + qint64(length) > size) {
            return tr_imaging("a %1 chunk claims %2 bytes, more than the file holds")
                    .arg(QString::fromLatin1(type))
                    .arg(length);
        }
        if (type == "IEND" || (type == "IDAT" && !whole_file))
            return std::nullopt;
        at += 12 + qint64(length);
    }
}

std::optional<QString> file_problem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        // A name whose bytes are not valid UTF-8 was read with replacement characters in it and
        // names no file any more: say so, rather than that the file has gone.
        if (path.contains(QChar::ReplacementCharacter))
            return tr_imaging("The file cannot be opened because its name is not valid UTF-8 "
                              "text; rename it to open it: %1")
                    .arg(path);
        return tr_imaging("The image file could not be found: %1").arg(path);
    }
    // Looked at by its type, never opened: a named pipe would keep the reader waiting.
    if (const auto reason = unreadable_reason(path)) {
        if (!info.isFile())
            return with_detail(tr_imaging("This is not an image file: %1").arg(path), *reason);
        return with_detail(tr_imaging("The image file could not be read: %1").arg(path), *reason);
    }
    if (const auto reason = png_layout_problem(path, false))
        return damaged_message(path, *reason);
    return std::nullopt;
}

const char *allowed_loader(const QString &path, QString *error)
{
    initialise();
    try {
        VSource probe = open_source(path);
        const char *loader = vips_foreign_find_load_source(probe.get_source());
        if (loader_is_allowed(loader))
            return loader;
    } catch (const VError &e) {
        failure<bool>(error,
                      with_detail(tr_imaging("The image file could not be read: %1").arg(path),
                                  reason_of(e)));
        return nullptr;
    }
    vips_error_clear();
    failure<bool>(
            error,
            tr_imaging("The file is not an image in a format the program can read: %1").arg(path));
    return nullptr;
}

bool loader_reads(const char *loader, const char *format)
{
    // libvips names the loader by its class ("VipsForeignLoadJpegSource") or its nickname
    // ("jpegload_source"): the format's name is in both.
    return loader && QByteArray(loader).toLower().contains(format);
}

VipsFailOn fail_level(const char *loader, bool strict)
{
    if (!strict)
        return VIPS_FAIL_ON_NONE;
    return loader_reads(loader, "jpeg") ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_ERROR;
}

std::optional<VImage> open_checked(const QString &path, Role role, bool strict, QString *error)
{
    const char *loader = allowed_loader(path, error);
    if (!loader)
        return std::nullopt;
    try {
        // Opening reads the header only; no pixel memory is taken yet.
        const VImage header = VImage::new_from_source(open_source(path), "");
        const bool webp = loader_reads(loader, "webp");
        if (!size_is_acceptable(header.width(), header.height(), role, webp))
            return failure<VImage>(
                    error,
                    too_large_message(path, QSize(header.width(), header.height()), role, webp));
        const bool turned = vips_image_get_orientation(header.get_image()) > 1;
        // A JPEG read strictly is decoded by libjpeg as this layer drives it, which sees every
        // sign of damage (strict_jpeg.cpp); a turned one is decoded whole before it is turned.
        if (strict && loader_reads(loader, "jpeg")) {
            const VImage rows = strict_jpeg(path, header);
            return turned ? computed(rows) : rows;
        }
        // Streaming keeps only a few rows in flight; a turned image needs random access.
        return VImage::new_from_source(
                open_source(path), "",
                VImage::option()
                        ->set("access", turned ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL)
                        ->set("fail_on", fail_level(loader, strict)));
    } catch (const VError &e) {
        return failure<VImage>(error, damaged_message(path, reason_of(e)));
    }
}

std::optional<Image> decode_file(const QString &path, QString *error, bool strict, Role role)
{
    const std::optional<VImage> image = open_checked(path, role, strict, error);
    if (!image)
        return std::nullopt;
    try {
        // Computing the pixels here is where a truncated or corrupt file shows itself.
        return detail::materialise(detail::to_rgba8(image->autorot()));
    } catch (const VError &e) {
        return failure<Image>(error, damaged_message(path, reason_of(e)));
    }
}

std::optional<HeaderFacts> header_facts(const QString &path)
{
    initialise();
    try {
        const VImage header = VImage::new_from_source(open_source(path), "");
        HeaderFacts facts;
        facts.stored_size = QSize(header.width(), header.height());
        facts.orientation = vips_image_get_orientation(header.get_image());
        facts.cmyk = header.interpretation() == VIPS_INTERPRETATION_CMYK;
        return facts;
    } catch (const VError &) {
        return std::nullopt;
    }
}

} // namespace detail

std::optional<Image> decode(const QString &path, QString *error, const DecodeOptions &options)
{
    if (const auto problem = detail::file_problem(path))
        return failure<Image>(error, *problem);
    if (detail::looks_like_postscript(path))
        return detail::render_eps(path, error, options);
    return detail::decode_file(path, error, options.strict, options.role);
}

bool is_postscript(const QString &path)
{
    return detail::looks_like_postscript(path);
}

std::optional<QSize> dimensions(const QString &path, QString *error)
{
    if (const auto problem = detail::file_problem(path))
        return failure<QSize>(error, *problem);
    if (detail::looks_like_postscript(path))
        return detail::eps_dimensions(path, error);
    initialise();
    try {
        const VImage header = VImage::new_from_source(open_source(path), "");
        QSize size(header.width(), header.height());
        if (vips_image_get_orientation_swap(header.get_image()))
            size.transpose();
        return size;
    } catch (const VError &e) {
        vips_error_clear();
        return failure<QSize>(
                error,
                detail::with_detail(
                        tr_imaging("The file is not an image in a format the program can read: %1")
                                .arg(path),
                        detail::reason_of(e)));
    }
}

std::optional<QSize> accepted_dimensions(const QString &path, Role role, QString *error)
{
    const std::optional<QSize> size = dimensions(path, error);
    const bool webp = size && detail::loader_reads(detail::allowed_loader(path, nullptr), "webp");
    if (size && !size_is_acceptable(size->width(), size->height(), role, webp))
        return failure<QSize>(error, too_large_message(path, *size, role, webp));
    return size;
}

} // namespace imaging

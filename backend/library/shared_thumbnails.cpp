#include "library/shared_thumbnails.h"

#include "library/thumbnail_png.h"

#include "common/app_config.h"
#include "imaging/display_read.h"
#include "imaging/readable_file.h"
#include "model/whole_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 MAX_THUMBNAIL_FILE_BYTES = 2 * 1024 * 1024;
// zTXt, iTXt and iCCP are inflated by the reader: at most about a thousand times their size.
constexpr quint32 MAX_COMPRESSED_CHUNK_BYTES = 16 * 1024;
constexpr quint32 MAX_OTHER_CHUNK_BYTES = 64 * 1024;
// The text and colour profile a thumbnail may carry, all chunks together and inflated: Qt keeps
// every text, so the compressed size alone bounds nothing (a 2 MB file inflated to 20 GB). A
// thumbnail's own text is a URI and a few numbers; a profile is a few kilobytes.
constexpr qint64 MAX_METADATA_BYTES = 1024 * 1024;

const QString URI_KEY = QStringLiteral("Thumb::URI");
const QString MTIME_KEY = QStringLiteral("Thumb::MTime");
const QString SIZE_KEY = QStringLiteral("Thumb::Size");

// The bytes a file URI keeps as they are; the desktop's own URI functions keep the same set, so
// both sides name a file's thumbnail alike.
bool kept_in_uri(uchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("-_.!~*'()/&=:@+$,", c) != nullptr;
}

QString clean_absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool is_inside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (path == folder || folder == QLatin1String("/"))
        return true;
    return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Creates `relative` under `base` (and `base` itself when missing); every folder made here gets
// mode 0700. Folders that already exist are left as they are.
bool make_private_path(const QString &base, const QString &relative)
{
    const QFileDevice::Permissions owner_only
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QString path = base;
    QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.prepend(QString());
    for (const QString &part : std::as_const(parts)) {
        if (!part.isEmpty())
            path += QLatin1Char('/') + part;
        if (QFileInfo(path).isDir())
            continue;
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return false;
        // Another worker may make it at the same moment: that one is as good.
        if (!QDir().mkdir(path, owner_only) && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

std::optional<ThumbnailPng> read_png_file(const QString &path, int max_side)
{
    // Anything planted in the cache that is not a regular file (a named pipe would hold every
    // thumbnail, and quitting, for ever) is passed over, as a damaged thumbnail is.
    if (unreadable_reason(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_THUMBNAIL_FILE_BYTES)
        return std::nullopt;
    return read_thumbnail_png(file.read(MAX_THUMBNAIL_FILE_BYTES), max_side);
}

bool mtime_matches(const QString &recorded, qint64 mtime_s)
{
    bool ok = false;
    const qint64 whole = recorded.toLongLong(&ok);
    if (ok)
        return whole == mtime_s;
    // Some writers record fractions of a second.
    const double seconds = recorded.toDouble(&ok);
    return ok && std::isfinite(seconds) && qint64(std::floor(seconds)) == mtime_s;
}

// How many bytes the zlib stream `data` inflates to, counted without keeping them; no value when
// it is damaged or inflates to more than `limit`.
std::optional<qint64> inflated_size(const char *data, qsizetype length, qint64 limit)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    std::array<Bytef, 16 * 1024> scratch;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(length);
    int status = Z_OK;
    while (status == Z_OK && qint64(stream.total_out) <= limit) {
        stream.next_out = scratch.data();
        stream.avail_out = uInt(scratch.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the data ends before the stream does
    }
    const qint64 total = qint64(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END || total > limit)
        return std::nullopt;
    return total;
}

// The bytes a text or profile chunk gives the reader once inflated; no value when it is damaged
// or would give more than `limit`.
std::optional<qint64> metadata_size(const QByteArray &type, const char *data, quint32 length,
                                    qint64 limit)
{
    const auto *end = data + length;
    const char *keyword_end = std::find(data, end, '\0');
    if (keyword_end == end)
        return std::nullopt;
    const qint64 keyword = keyword_end - data;
    const char *rest = keyword_end + 1;
    if (type == "tEXt")
        return keyword + (end - rest);
    if (type == "zTXt" || type == "iCCP") {
        // A compression method byte, then the zlib stream.
        if (end - rest < 1)
            return std::nullopt;
        const auto inflated = inflated_size(rest + 1, end - rest - 1, limit - keyword);
        return inflated ? std::optional<qint64>(keyword + *inflated) : std::nullopt;
    }
    // iTXt: a compression flag, a method, a language tag and a translated keyword, both ended
    // by a zero byte, then the text, compressed when the flag says so.
    if (end - rest < 2)
        return std::nullopt;
    const bool compressed = rest[0] != 0;
    const char *language_end = std::find(rest + 2, end, '\0');
    if (language_end == end)
        return std::nullopt;
    const char *translated_end = std::find(language_end + 1, end, '\0');
    if (translated_end == end)
        return std::nullopt;
    const char *text = translated_end + 1;
    const qint64 head = text - data;
    if (!compressed)
        return head + (end - text);
    const auto inflated = inflated_size(text, end - text, limit - head);
    return inflated ? std::optional<qint64>(head + *inflated) : std::nullopt;
}

QImage fitted(const QImage &image, int side)
{
    if (image.isNull() || (image.width() <= side && image.height() <= side))
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Writes `image` with its text as a PNG at `path`, whole or not at all, readable by the owner
// only, through the program's one whole-file writer. Not synced to the disk: a cache that can be
// made again does not need it, and a folder of 1000 photos would wait for it 1000 times. A link
// planted under the name is not followed.
bool write_png(const QString &path, const QImage &image)
{
    const QByteArray bytes = encode_stored_png(image);
    if (bytes.isEmpty())
        return false;
    // The cache is ours: a named pipe, device or link planted under the name is taken away
    // (never opened), and a sound thumbnail written in its place.
    if (const QFileInfo planted(path);
        planted.isSymLink() || (planted.exists() && !planted.isFile()))
        QFile::remove(path);
    WholeFileOptions options;
    options.sync = false;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    options.follow_links = false;
    return !write_whole_file(path, bytes, QStringLiteral("folder"), options);
}

} // namespace

SharedThumbnailSettings SharedThumbnailSettings::from_environment()
{
    SharedThumbnailSettings settings;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache)) {
        const QString home = QDir::homePath();
        cache = home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
    }
    settings.cache_home = cache.isEmpty() ? QString() : QDir::cleanPath(cache);
    settings.unshared_folders = { settings.cache_home, QDir::tempPath(), QStringLiteral("/tmp"),
                                  QStringLiteral("/var/tmp") };
    settings.unshared_folders.removeAll(QString());
    settings.unshared_folders.removeDuplicates();
    settings.failure_folder = QStringLiteral("tarvolin-%1").arg(APP_VERSION);
    return settings;
}

QString thumbnail_uri(const QString &path)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = QFile::encodeName(clean_absolute(path));
    QByteArray uri("file://");
    uri.reserve(uri.size() + bytes.size() * 3);
    for (const char byte : bytes) {
        const auto c = static_cast<uchar>(byte);
        if (kept_in_uri(c)) {
            uri.append(byte);
        } else {
            uri.append('%');
            uri.append(hex[c >> 4]);
            uri.append(hex[c & 0xF]);
        }
    }
    return QString::fromLatin1(uri);
}

QString thumbnail_file_name(const QString &uri)
{
    return QString::fromLatin1(
                   QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex())
            + QStringLiteral(".png");
}

bool is_inside_any(const QString &path, const QStringList &folders)
{
    const QString absolute = clean_absolute(path);
    const QString resolved = QFileInfo(absolute).canonicalFilePath();
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString folder_absolute = clean_absolute(folder);
        const QString folder_resolved = QFileInfo(folder_absolute).canonicalFilePath();
        if (is_inside(absolute, folder_absolute) || is_inside(resolved, folder_absolute)
            || is_inside(absolute, folder_resolved) || is_inside(resolved, folder_resolved))
            return true;
    }
    return false;
}

std::optional<ThumbnailPng> read_thumbnail_png(const QByteArray &bytes, int max_side)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() > MAX_THUMBNAIL_FILE_BYTES || !bytes.startsWith(signature))
        return std::nullopt;

    // Every chunk is checked before the reader sees any of them.
    qsizetype at = signature.size();
    bool seen_header = false;
    bool seen_end = false;
    qint64 metadata = 0; // text and profile bytes, inflated
    while (!seen_end) {
        if (bytes.size() - at < 12)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > quint32(bytes.size() - at - 12))
            return std::nullopt;
        const char *data = bytes.constData() + at + 8;
        if (!seen_header) {
            if (type != "IHDR" || length != 13)
                return std::nullopt;
            const quint32 width = qFromBigEndian<quint32>(data);
            const quint32 height = qFromBigEndian<quint32>(data + 4);
            if (width < 1 || height < 1 || width > quint32(max_side) || height > quint32(max_side))
                return std::nullopt;
            seen_header = true;
        } else if (type == "zTXt" || type == "iTXt" || type == "iCCP" || type == "tEXt") {
            if (length > (type == "tEXt" ? MAX_OTHER_CHUNK_BYTES : MAX_COMPRESSED_CHUNK_BYTES))
                return std::nullopt;
            // Inflated here first, only to be counted, and never past what is left of the
            // bound: the reader is handed nothing whose text would not fit.
            const auto size = metadata_size(type, data, length, MAX_METADATA_BYTES - metadata);
            if (!size)
                return std::nullopt;
            metadata += *size;
            if (metadata > MAX_METADATA_BYTES)
                return std::nullopt;
        } else if (type == "IEND") {
            seen_end = true;
        } else if (type != "IDAT" && length > MAX_OTHER_CHUNK_BYTES) {
            return std::nullopt;
        }
        at += 12 + qsizetype(length);
    }

    QByteArray copy = bytes.left(at);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // The checked header bounds what the reader allocates for the pixels. (Its allocation limit
    // is one setting for the whole process, so it is not the way to bound one read.)
    QImageReader reader(&buffer, "png");
    ThumbnailPng png;
    if (!reader.read(&png.image) || png.image.isNull())
        return std::nullopt;
    const QStringList keys = png.image.textKeys();
    for (const QString &key : keys)
        png.text.insert(key, png.image.text(key));
    return png;
}

bool thumbnail_is_current(const QHash<QString, QString> &text, const QString &uri, qint64 mtime_s,
                          qint64 size)
{
    if (text.value(URI_KEY) != uri || !mtime_matches(text.value(MTIME_KEY), mtime_s))
        return false;
    // Optional in the standard: other programs may leave it out.
    if (!text.contains(SIZE_KEY))
        return true;
    bool ok = false;
    const qint64 recorded = text.value(SIZE_KEY).toLongLong(&ok);
    return ok && recorded == size;
}

std::optional<qint64> modification_seconds(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.lastModified().toSecsSinceEpoch();
}

SharedThumbnails::SharedThumbnails(SharedThumbnailSettings settings)
    : settings_(std::move(settings))
{ }

QString SharedThumbnails::thumbnail_path(const QString &path) const
{
    if (settings_.cache_home.isEmpty())
        return {};
    return settings_.cache_home + QStringLiteral("/thumbnails/large/")
            + thumbnail_file_name(thumbnail_uri(path));
}

QString SharedThumbnails::failure_path(const QString &path) const
{
    if (settings_.cache_home.isEmpty() || settings_.failure_folder.isEmpty())
        return {};
    return settings_.cache_home + QStringLiteral("/thumbnails/fail/") + settings_.failure_folder
            + QLatin1Char('/') + thumbnail_file_name(thumbnail_uri(path));
}

bool SharedThumbnails::may_write(const QString &path) const
{
    return !settings_.cache_home.isEmpty() && !is_inside_any(path, settings_.unshared_folders);
}

SharedThumbnails::Lookup SharedThumbnails::find(const QString &path, qint64 mtime_s) const
{
    if (settings_.cache_home.isEmpty())
        return {};
    const QString uri = thumbnail_uri(path);
    // A file replaced by another of the same modification time is told apart by its size.
    const qint64 size = QFileInfo(path).size();
    if (const auto png = read_png_file(thumbnail_path(path), SHARED_THUMBNAIL_SIDE);
        png && thumbnail_is_current(png->text, uri, mtime_s, size))
        return { State::Current, png->image };
    if (const auto png = read_png_file(failure_path(path), SHARED_THUMBNAIL_SIDE);
        png && thumbnail_is_current(png->text, uri, mtime_s, size))
        return { State::Failed, {} };
    return {};
}

bool SharedThumbnails::store(const QString &path, qint64 mtime_s, const QImage &thumbnail,
                             const QSize &original) const
{
    if (thumbnail.isNull() || !may_write(path)
        || !make_private_path(settings_.cache_home, QStringLiteral("thumbnails/large")))
        return false;
    QImage image = fitted(thumbnail, SHARED_THUMBNAIL_SIDE)
                           .convertToFormat(thumbnail.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                        : QImage::Format_RGB32);
    image.setText(URI_KEY, thumbnail_uri(path));
    image.setText(MTIME_KEY, QString::number(mtime_s));
    image.setText(SIZE_KEY, QString::number(QFileInfo(path).size()));
    if (original.isValid()) {
        image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(original.width()));
        image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(original.height()));
    }
    image.setText(QStringLiteral("Software"), QStringLiteral("Tarvolin %1").arg(APP_VERSION));
    return write_png(thumbnail_path(path), image);
}

bool SharedThumbnails::store_failure(const QString &path, qint64 mtime_s) const
{
    if (!may_write(path) || settings_.failure_folder.isEmpty()
        || !make_private_path(settings_.cache_home,
                              QStringLiteral("thumbnails/fail/") + settings_.failure_folder))
        return false;
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    mark.setText(URI_KEY, thumbnail_uri(path));
    mark.setText(MTIME_KEY, QString::number(mtime_s));
    mark.setText(SIZE_KEY, QString::number(QFileInfo(path).size()));
    mark.setText(QStringLiteral("Software"), QStringLiteral("Tarvolin %1").arg(APP_VERSION));
    return write_png(failure_path(path), mark);
}

QImage SharedThumbnails::thumbnail(const QString &path, int side, const Decoder &decode) const
{
    const std::optional<qint64> mtime = modification_seconds(path);
    if (!mtime)
        return {};
    const Lookup found = find(path, *mtime);
    if (found.state == State::Current)
        return fitted(found.image, side);
    if (found.state == State::Failed)
        return {};

    const QImage made = decode ? decode(path, SHARED_THUMBNAIL_SIDE)
                               : imaging::read_thumbnail(path, SHARED_THUMBNAIL_SIDE);
    if (made.isNull()) {
        store_failure(path, *mtime);
        return {};
    }
    store(path, *mtime, made);
    return fitted(made, side);
}

ThumbnailCache::Decoder SharedThumbnails::decoder(Decoder decode) const
{
    return [shared = *this, decode = std::move(decode)](const QString &path, int side) {
        return shared.thumbnail(path, side, decode);
    };
}

#pragma once

// Thumbnails made once and shared with the desktop: the freedesktop.org thumbnail cache.
//
// A product's thumbnail is kept in `<cache home>/thumbnails/large/` as a PNG at most 256 pixels
// on a side, named by the MD5 of the file's URI and tagged with that URI (`Thumb::URI`), the
// file's modification time in seconds (`Thumb::MTime`) and its size (`Thumb::Size`: a photo
// replaced by another with the old modification time is told apart). A thumbnail whose tags match
// the file as it is now is used without decoding the photo, so a folder opened again, or one a file
// manager has already shown, fills in at once. A thumbnail that is missing, stale or damaged is
// made again from the photo and replaced. A photo that does not decode is recorded, the same way,
// under `thumbnails/fail/tarvolin-<version>/`, so it is not decoded again until it changes.
//
// Files are written atomically (a temporary file renamed into place) with mode 0600; folders this
// code creates get mode 0700. Thumbnails of files inside the cache home itself or inside a
// temporary folder are never written (they would outlive their file or leak it to other users);
// they are still made, only not kept.
//
// Everything here may run on any thread: the settings are fixed at construction.

#include "library/thumbnail_cache.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The longest side of a "large" thumbnail.
inline constexpr int SHARED_THUMBNAIL_SIDE = 256;

struct SharedThumbnailSettings
{
    // The thumbnails live in `cache_home`/thumbnails; empty: no shared cache at all.
    QString cache_home;
    // Files under these folders get no thumbnail (nor failure record) written.
    QStringList unshared_folders;
    // The folder under thumbnails/fail/ where this program records files that do not decode.
    QString failure_folder;

    // From the environment: $XDG_CACHE_HOME, or ~/.cache when it is unset or not absolute; the
    // cache home itself and the temporary folders ($TMPDIR, /tmp, /var/tmp) are unshared.
    [[nodiscard]] static SharedThumbnailSettings from_environment();
};

// The file's URI as the desktop spells it: "file://" and the absolute, cleaned path with every
// byte outside letters, digits and -_.!~*'()/&=:@+$, percent-encoded in upper-case hex.
[[nodiscard]] QString thumbnail_uri(const QString &path);

// The file name of the thumbnail of `uri`: the MD5 of the URI in lower-case hex, then ".png".
[[nodiscard]] QString thumbnail_file_name(const QString &uri);

// Whether `path` lies inside one of `folders` (or is one of them), compared on absolute, cleaned
// paths and, where they exist, on their resolved forms too.
[[nodiscard]] bool is_inside_any(const QString &path, const QStringList &folders);

// A thumbnail PNG read from untrusted bytes: the image and its text chunks.
struct ThumbnailPng
{
    QImage image;
    QHash<QString, QString> text;
};

// Reads a thumbnail PNG at most `max_side` on a side. No value for anything else, or anything
// that could make the reader allocate more than a thumbnail needs: more than 2 MB of file, chunks
// that run past the end, a declared size over `max_side`, compressed text or profile chunks over
// 16 KB, or text and profile that would come to more than 1 MB once inflated (counted here,
// before the reader sees the file, by inflating them only as far as that bound).
[[nodiscard]] std::optional<ThumbnailPng> read_thumbnail_png(const QByteArray &bytes,
                                                             int max_side = SHARED_THUMBNAIL_SIDE);

// Whether a thumbnail's text describes the file at `uri` as it is now, modified at `mtime_s`
// (seconds) and `size` bytes long: Thumb::URI and Thumb::MTime match, and Thumb::Size too when
// the thumbnail records it (the standard makes it optional; this program always writes it).
[[nodiscard]] bool thumbnail_is_current(const QHash<QString, QString> &text, const QString &uri,
                                        qint64 mtime_s, qint64 size);

class SharedThumbnails
{
public:
    // Decodes `path` fitted in `side` x `side`; a null image when it does not decode.
    using Decoder = std::function<QImage(const QString &path, int side)>;

    explicit SharedThumbnails(SharedThumbnailSettings settings);

    [[nodiscard]] const SharedThumbnailSettings &settings() const { return settings_; }

    // Where the thumbnail, and the failure record, of `path` live (empty without a cache home).
    [[nodiscard]] QString thumbnail_path(const QString &path) const;
    [[nodiscard]] QString failure_path(const QString &path) const;
    // Whether a thumbnail of `path` may be written (a cache home, and not an unshared folder).
    [[nodiscard]] bool may_write(const QString &path) const;

    enum class State { Missing, Current, Failed };
    struct Lookup
    {
        State state = State::Missing;
        QImage image; // when Current
    };
    // The shared thumbnail of `path` when its tags match the file modified at `mtime_s` (seconds
    // since the epoch) with its present size, else whether a current failure is recorded for it.
    [[nodiscard]] Lookup find(const QString &path, qint64 mtime_s) const;

    // Writes `thumbnail` (at most 256 px) for `path` modified at `mtime_s`; `original` is the
    // photo's size when known. Returns whether it was written.
    bool store(const QString &path, qint64 mtime_s, const QImage &thumbnail,
               const QSize &original = {}) const;
    // Records that `path` modified at `mtime_s` does not decode.
    bool store_failure(const QString &path, qint64 mtime_s) const;

    // Serves a list thumbnail of `side` (at most 256): from the shared thumbnail when it is
    // current; else `decode` at 256 px, stored for next time, then scaled down. A current failure
    // record gives a null image without decoding. `decode` defaults to the image layer's
    // reduced-size decode. Safe to call from several threads at once.
    [[nodiscard]] QImage thumbnail(const QString &path, int side, const Decoder &decode = {}) const;
    // thumbnail() as a ThumbnailCache decoder; the returned function keeps a copy of the settings.
    [[nodiscard]] ThumbnailCache::Decoder decoder(Decoder decode = {}) const;

private:
    SharedThumbnailSettings settings_;
};

// Modification time in whole seconds, as Thumb::MTime records it.
[[nodiscard]] std::optional<qint64> modification_seconds(const QString &path);

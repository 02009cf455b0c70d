#pragma once

// Thumbnails decoded on worker threads and kept for as long as their file stays the same.
//
// A list with a size slider decodes each file once, at the largest size the slider offers, and
// every smaller size is scaled down from that image: a slider step or a re-sort touches no file.
// An entry is keyed by the file's size and modification time as well as its path, so a file that
// changed on disk is decoded again.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What identifies one state of a file on disk.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified_ms = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The file's stamp now, or no value when there is no such file.
[[nodiscard]] std::optional<FileStamp> file_stamp(const QString &path);

class ThumbnailCache : public QObject
{
    Q_OBJECT
public:
    // Decodes `path` fitted in `side` x `side`; a null image when the file does not decode. Runs on
    // worker threads, so it must be safe to call from several at once, and may outlive the cache:
    // it must hold nothing of the window.
    using Decoder = std::function<QImage(const QString &path, int side)>;

    // `decoder` defaults to the image layer's reduced-size decode.
    explicit ThumbnailCache(int decode_side, Decoder decoder = {}, QObject *parent = nullptr);
    // Waits for nothing: queued decodes are dropped, and running ones end on their own threads
    // with their results unused (a stuck file never holds the window's close).
    ~ThumbnailCache() override;

    [[nodiscard]] int decode_side() const { return decode_side_; }

    // The image decoded from the file in the state `stamp`: a null image when that decode failed,
    // no value when it has not been decoded.
    [[nodiscard]] std::optional<QImage> find(const QString &path, const FileStamp &stamp) const;
    // The last image that decoded for `path`, whatever the file holds now (null when none did).
    [[nodiscard]] QImage last_good(const QString &path) const;

    // Queues a decode of the file in the state `stamp`, unless one is already queued or running.
    // decoded() reports the result.
    void request(const QString &path, const FileStamp &stamp);
    // Drops the queued decodes that have not started; running ones still report.
    void cancel_queued();
    // Forgets every entry whose path is not in `keep`.
    void retain_only(const QStringList &keep);

    // Whether each decode also looks for the garment in the picture decoded
    // (imaging/garment_detect.h), on the same worker thread; set before the first request.
    void set_find_garments(bool on);
    // The garment's box (fractions of the photo) found in the file in the state `stamp`: no value
    // when it has not been searched, an empty optional inside when it was and none was found.
    [[nodiscard]] std::optional<std::optional<QRectF>> garment(const QString &path,
                                                               const FileStamp &stamp) const;

    // Whether decodes are queued or running.
    [[nodiscard]] bool busy() const { return !in_flight.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return entries.size(); }

Q_SIGNALS:
    // A decode of `path` finished and its result is in the cache (find() with its stamp).
    void decoded(const QString &path);

private:
    struct Entry
    {
        FileStamp stamp;
        QImage image; // null: the file in this state does not decode
        QImage last_good;
        bool garment_searched = false;
        std::optional<QRectF> garment;
    };
    struct Queue;
    static void work(const std::shared_ptr<Queue> &queue);

    void finish(const QString &path, const FileStamp &stamp, const QImage &image,
                bool garment_searched, const std::optional<QRectF> &garment);

    int decode_side_;
    std::shared_ptr<Queue> queue;
    QHash<QString, Entry> entries;
    QHash<QString, FileStamp> in_flight; // queued or running, GUI thread's view
};

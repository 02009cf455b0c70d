#pragma once

// Full-size product photos for the canvas, decoded on worker threads.
//
// The photo asked for with request() is decoded at once, on a thread of its own; when several are
// asked for in quick succession only the last one that has not started is still decoded (the
// last click wins). The photos beside the current one in the list are decoded ahead, one at a
// time on a thread of their own at a lower priority and only once the current photo is there,
// so that paging through the list lands on a photo that is already there. Decoded photos are held
// within a memory budget (by default about three photos of 4000 x 5000): a photo is decoded ahead
// only when it fits beside the current one and those nearer to it, assuming it is as large as the
// current one, and room is made for it first by letting go of those farther away. The current photo
// is held whatever its size; photos that are neither current nor beside it are let go.
//
// A held photo is keyed by its file's size and modification time as well as its path: a file that
// changed on disk is decoded again. Images are handed over in the format a pixmap uses, so that
// turning one into a QPixmap on the GUI thread copies nothing.

#include "library/thumbnail_cache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

// The rows to decode ahead of `row` in a list of `count` rows, nearest first. Moving down the list
// by one (`step` 1) or up (`step` -1): the next two in that direction, then the one just left.
// Otherwise the one below, then the one above.
[[nodiscard]] QList<int> rows_ahead(int row, int step, int count);

// The sentence the export fails with when the default decoder could show the photo only in part
// (damaged data); empty for a whole photo. Carried in the image's text.
[[nodiscard]] QString damage_of(const QImage &image);

class ProductLoader : public QObject
{
    Q_OBJECT
public:
    // Decodes the whole photo for the screen; a null image when it does not decode. Runs on
    // worker threads, several at once.
    using Decoder = std::function<QImage(const QString &path)>;

    // Three photos of 4000 x 5000 at 4 bytes a pixel, and a little more.
    static constexpr qint64 DEFAULT_BUDGET_BYTES = qint64(256) << 20;

    // `decoder` defaults to the image layer's decode for display.
    explicit ProductLoader(Decoder decoder = {}, QObject *parent = nullptr);
    // Waits for the decodes already running; their results are dropped.
    ~ProductLoader() override;

    void set_decoder(Decoder decoder);
    void set_budget_bytes(qint64 bytes) { budget = bytes; }
    [[nodiscard]] qint64 budget_bytes() const { return budget; }

    // The decoded photo of `path` when one is held for the file as it is now.
    [[nodiscard]] std::optional<QImage> ready(const QString &path) const;
    // The photo on the canvas, as keep() last named it.
    [[nodiscard]] const QString &current_path() const { return current; }

    // Wants `path` for the canvas: decoded before anything ahead, unless it is already being
    // decoded. finished() reports, unless another request came in the meantime.
    void request(const QString &path);
    // The photo on the canvas and the ones beside it, nearest first. Held photos that are none of
    // these are let go; once `current` is ready, the others are decoded ahead within the budget.
    void keep(const QString &current, const QStringList &ahead);

    // What is held, for the budget's sake.
    [[nodiscard]] qint64 held_bytes() const;
    [[nodiscard]] QStringList held_paths() const;
    // Whether decodes are running or waiting to start.
    [[nodiscard]] bool busy() const { return !running.isEmpty(); }

    // Drops `value` on a thread of the loader's own. Freeing a full photo's pixels (80 MB for
    // 4000 x 5000) cost the GUI thread 30 to 130 ms when the machine was busy. Not Qt's global
    // pool: Qt's raster painting hands its fills to that pool and waits for them. `T` must be
    // safe to destroy on another thread (QImage, not QPixmap); its pixels are freed there when no
    // other copy shares them.
    template<typename T>
    void release_later(T value)
    {
        release_pool.start(
                [value = std::move(value)]() mutable { const T dropped = std::move(value); });
    }

Q_SIGNALS:
    // The photo last asked for with request() was decoded (ready() has it), or did not decode.
    void finished(const QString &path, bool ok);
    // A photo decoded ahead is held (or was dropped, when it did not decode or fit).
    void decoded_ahead(const QString &path);

private:
    struct Shared;
    struct Held
    {
        FileStamp stamp;
        QImage image;
    };

    void start_now(const QString &path, const FileStamp &stamp);
    void start_ahead(const QString &path, const FileStamp &stamp);
    static void work_now(const std::shared_ptr<Shared> &shared);
    void finish(const QString &path, const FileStamp &stamp, QImage image, bool ahead);
    // Lets go of the photo held for `path`, freeing it off the GUI thread.
    void let_go(const QString &path);
    void keep_within_budget();
    void pump();

    std::shared_ptr<Shared> shared;
    qint64 budget = DEFAULT_BUDGET_BYTES;
    QHash<QString, Held> held;
    QHash<QString, FileStamp> running; // decodes started or waiting, GUI thread's view
    QHash<QString, FileStamp> skipped_ahead; // not decoded ahead again until the file changes
    QString wanted; // asked for with request(), not yet reported
    QString current;
    QStringList ahead;
    bool ahead_running = false;
    // The decodes run on detached threads sharing `shared`: closing the window never waits for
    // a photo nobody will see.
    QThreadPool release_pool;
};

#include "library/thumbnail_cache.h"

#include "imaging/display_read.h"
#include "imaging/garment_detect.h"
#include "imaging/readable_file.h"
#include "library/thread_priority.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <deque>
#include <thread>

std::optional<FileStamp> file_stamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return FileStamp { info.size(), info.lastModified().toMSecsSinceEpoch() };
}

// The jobs not yet started. Workers and the GUI thread share it; only the GUI thread adds.
struct ThumbnailCache::Queue
{
    struct Job
    {
        QString path;
        FileStamp stamp;
    };

    QMutex mutex;
    std::deque<Job> jobs;
    Decoder decode;
    int side = 0;
    // The worker threads are detached: they share this queue, and post results only while the
    // cache they belong to is there.
    ThumbnailCache *owner = nullptr;
    int workers = 0;
    int max_workers = 1;
    bool find_garments = false;
};

ThumbnailCache::ThumbnailCache(int decode_side, Decoder decoder, QObject *parent)
    : QObject(parent), decode_side_(decode_side), queue(std::make_shared<Queue>())
{
    queue->side = decode_side;
    queue->decode = decoder ? std::move(decoder) : Decoder(&imaging::read_thumbnail);
    queue->owner = this;
    queue->max_workers = std::max(1, QThread::idealThreadCount());
}

ThumbnailCache::~ThumbnailCache()
{
    cancel_queued();
    // Running decodes are not waited for; what they already posted is discarded with this object.
    QMutexLocker lock(&queue->mutex);
    queue->owner = nullptr;
}

std::optional<QImage> ThumbnailCache::find(const QString &path, const FileStamp &stamp) const
{
    const auto entry = entries.constFind(path);
    if (entry == entries.cend() || entry->stamp != stamp)
        return std::nullopt;
    return entry->image;
}

QImage ThumbnailCache::last_good(const QString &path) const
{
    return entries.value(path).last_good;
}

void ThumbnailCache::request(const QString &path, const FileStamp &stamp)
{
    if (const auto running = in_flight.constFind(path);
        running != in_flight.cend() && *running == stamp)
        return;
    in_flight.insert(path, stamp);
    bool start = false;
    {
        QMutexLocker lock(&queue->mutex);
        queue->jobs.push_back({ path, stamp });
        start = queue->workers < queue->max_workers;
        if (start)
            ++queue->workers;
    }
    if (start)
        std::thread(&ThumbnailCache::work, queue).detach();
}

void ThumbnailCache::work(const std::shared_ptr<Queue> &queue)
{
    lower_this_thread_priority();
    // Takes whichever job is first in line until none is left (or the cache is gone).
    for (;;) {
        Queue::Job job;
        bool find_garments = false;
        {
            QMutexLocker lock(&queue->mutex);
            if (queue->jobs.empty() || !queue->owner) {
                --queue->workers;
                return;
            }
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
            find_garments = queue->find_garments;
        }
        // A named pipe, a device or a folder is never opened: a pipe would hold the worker, and
        // quitting with it, for ever. It shows as a file that does not decode.
        QImage image
                = unreadable_reason(job.path) ? QImage() : queue->decode(job.path, queue->side);
        // Converted here so that the GUI thread only scales and uploads.
        if (!image.isNull()) {
            image = image.convertToFormat(image.hasAlphaChannel()
                                                  ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
        }
        // The garment is searched on the reduced picture just made, never on the full photo.
        const bool searched = find_garments && !image.isNull();
        std::optional<QRectF> garment;
        if (searched) {
            if (const std::optional<garment_detect::Found> found
                = garment_detect::find_garment(image))
                garment = found->box;
        }
        QMutexLocker lock(&queue->mutex);
        if (ThumbnailCache *self = queue->owner) {
            QMetaObject::invokeMethod(
                    self,
                    [self, path = job.path, stamp = job.stamp, image = std::move(image), searched,
                     garment] { self->finish(path, stamp, image, searched, garment); },
                    Qt::QueuedConnection);
        }
    }
}

void ThumbnailCache::cancel_queued()
{
    std::deque<Queue::Job> dropped;
    {
        QMutexLocker lock(&queue->mutex);
        dropped.swap(queue->jobs);
    }
    for (const Queue::Job &job : dropped) {
        if (in_flight.value(job.path) == job.stamp)
            in_flight.remove(job.path);
    }
}

void ThumbnailCache::retain_only(const QStringList &keep)
{
    const QSet<QString> kept(keep.cbegin(), keep.cend());
    entries.removeIf([&kept](const auto &entry) { return !kept.contains(entry.key()); });
}

void ThumbnailCache::set_find_garments(bool on)
{
    QMutexLocker lock(&queue->mutex);
    queue->find_garments = on;
}

std::optional<std::optional<QRectF>> ThumbnailCache::garment(const QString &path,
                                                             const FileStamp &stamp) const
{
    const auto entry = entries.constFind(path);
    if (entry == entries.cend() || entry->stamp != stamp || !entry->garment_searched)
        return std::nullopt;
    return entry->garment;
}

void ThumbnailCache::finish(const QString &path, const FileStamp &stamp, const QImage &image,
                            bool garment_searched, const std::optional<QRectF> &garment)
{
    if (const auto wanted = in_flight.constFind(path); wanted != in_flight.cend()) {
        // The file changed while this decode ran, and its new state is on its way.
        if (*wanted != stamp)
            return;
        in_flight.remove(path);
    }
    Entry &entry = entries[path];
    entry.stamp = stamp;
    entry.image = image;
    entry.garment_searched = garment_searched;
    entry.garment = garment;
    if (!image.isNull())
        entry.last_good = image;
    Q_EMIT decoded(path);
}

#include "library/product_loader.h"

#include "imaging/display_read.h"
#include "imaging/readable_file.h"
#include "library/thread_priority.h"

#include <QColorSpace>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <thread>

namespace {

// The image text under which the default decoder leaves the damage sentence.
constexpr char DAMAGE_KEY[] = "tarvolin-damage";

// The threads of one process share that process's part of the CPU (the scheduler groups them):
// on a busy machine a decode at the GUI thread's weight made the GUI thread wait its turn for
// 100 ms and more. The photo the user waits for is decoded a little below the GUI thread, and
// photos decoded ahead below that, so that they never delay the one wanted now. When the GUI
// thread is idle a lowered thread still gets all of the process's share. (A thread keeps its
// niceness for its lifetime; each pool keeps to one level.)
constexpr int NOW_NICENESS = 4;
constexpr int AHEAD_NICENESS = 10;

// The format QPixmap::fromImage keeps as it is on a raster display, so the GUI thread shares the
// pixels instead of converting 80 MB of them. Converted here, on the worker's own thread: Qt
// converts a large picture on its global thread pool, which is gone once the program ends, and a
// photo decoded ahead may still be on its way then (quit does not wait for it).
QImage for_pixmap(QImage image)
{
    if (image.isNull())
        return image;
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB888 && format != QImage::Format_RGBA8888)
        return std::move(image).convertToFormat(image.hasAlphaChannel()
                                                        ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    const bool alpha = format == QImage::Format_RGBA8888;
    QImage out(image.size(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return out;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *in = image.constScanLine(y);
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = alpha
                    ? qPremultiply(qRgba(in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3]))
                    : qRgb(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
        }
    }
    out.setColorSpace(image.colorSpace());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

// The photo decoded, ready for a pixmap; a named pipe, a device or a folder is never opened (a
// pipe would hold the thread for ever) and gives a null image, as a file that does not decode.
QImage decoded(const ProductLoader::Decoder &decode, const QString &path)
{
    if (unreadable_reason(path))
        return {};
    return for_pixmap(decode(path));
}

} // namespace

QList<int> rows_ahead(int row, int step, int count)
{
    QList<int> rows;
    const auto add = [&rows, count](int candidate) {
        if (candidate >= 0 && candidate < count && !rows.contains(candidate))
            rows.append(candidate);
    };
    if (row < 0 || row >= count)
        return rows;
    if (step == 1 || step == -1) {
        add(row + step);
        add(row + 2 * step);
        add(row - step);
    } else {
        add(row + 1);
        add(row - 1);
    }
    return rows;
}

struct ProductLoader::Shared
{
    struct Job
    {
        QString path;
        FileStamp stamp;
    };
    QMutex mutex;
    // The photo asked for that no thread has taken yet; a newer request replaces it.
    std::optional<Job> next_now;
    Decoder decode;
    // The loader the decoders post to; none once it is gone, and results are dropped.
    ProductLoader *owner = nullptr;
    // A photo asked for while an earlier one still decodes starts at once on a second thread.
    int now_workers = 0;
    static constexpr int MAX_NOW_WORKERS = 2;
};

QString damage_of(const QImage &image)
{
    return image.text(QString::fromLatin1(DAMAGE_KEY));
}

ProductLoader::ProductLoader(Decoder decoder, QObject *parent)
    : QObject(parent), shared(std::make_shared<Shared>())
{
    set_decoder(std::move(decoder));
    shared->owner = this;
    release_pool.setMaxThreadCount(1);
}

ProductLoader::~ProductLoader()
{
    // Running decodes are not waited for: they end on their own threads and find no owner; what
    // they already posted is discarded with this object.
    QMutexLocker lock(&shared->mutex);
    shared->next_now.reset();
    shared->owner = nullptr;
}

void ProductLoader::set_decoder(Decoder decoder)
{
    QMutexLocker lock(&shared->mutex);
    shared->decode = decoder ? std::move(decoder) : Decoder([](const QString &path) {
        QString damage;
        QImage image = imaging::read_for_display(path, nullptr, {}, &damage);
        if (!damage.isEmpty())
            image.setText(QString::fromLatin1(DAMAGE_KEY), damage);
        return image;
    });
}

std::optional<QImage> ProductLoader::ready(const QString &path) const
{
    const auto entry = held.constFind(path);
    if (entry == held.cend() || file_stamp(path) != entry->stamp)
        return std::nullopt;
    return entry->image;
}

void ProductLoader::request(const QString &path)
{
    wanted = path;
    const std::optional<FileStamp> stamp = file_stamp(path);
    if (!stamp || ready(path)) {
        // Reported from the event loop, as a decode would be.
        QTimer::singleShot(0, this, [this, path, ok = stamp.has_value()] {
            if (wanted != path)
                return;
            wanted.clear();
            Q_EMIT finished(path, ok);
        });
        return;
    }
    if (const auto started = running.constFind(path);
        started != running.cend() && *started == *stamp)
        return; // already on its way (decoded ahead, or asked for before)
    start_now(path, *stamp);
}

void ProductLoader::keep(const QString &current_path, const QStringList &ahead_paths)
{
    current = current_path;
    ahead = ahead_paths;
    skipped_ahead.removeIf([this](const auto &entry) { return !ahead.contains(entry.key()); });
    keep_within_budget();
    pump();
}

qint64 ProductLoader::held_bytes() const
{
    qint64 bytes = 0;
    for (const Held &entry : held)
        bytes += entry.image.sizeInBytes();
    return bytes;
}

QStringList ProductLoader::held_paths() const
{
    return held.keys();
}

void ProductLoader::start_now(const QString &path, const FileStamp &stamp)
{
    std::optional<QString> replaced;
    bool start = false;
    {
        QMutexLocker lock(&shared->mutex);
        if (shared->next_now)
            replaced = shared->next_now->path;
        shared->next_now = Shared::Job { path, stamp };
        start = shared->now_workers < Shared::MAX_NOW_WORKERS;
        if (start)
            ++shared->now_workers;
    }
    running.insert(path, stamp);
    // A job no thread has taken yet is replaced: the thread takes this one instead.
    if (replaced && *replaced != path)
        running.remove(*replaced);
    if (start)
        std::thread(&ProductLoader::work_now, shared).detach();
}

void ProductLoader::work_now(const std::shared_ptr<Shared> &shared)
{
    lower_this_thread_priority(NOW_NICENESS);
    for (;;) {
        Shared::Job job;
        Decoder decode;
        {
            QMutexLocker lock(&shared->mutex);
            if (!shared->next_now || !shared->owner) {
                --shared->now_workers;
                return;
            }
            job = std::move(*shared->next_now);
            shared->next_now.reset();
            decode = shared->decode;
        }
        QImage image = decoded(decode, job.path);
        QMutexLocker lock(&shared->mutex);
        if (ProductLoader *self = shared->owner) {
            QMetaObject::invokeMethod(
                    self,
                    [self, job = std::move(job), image = std::move(image)]() mutable {
                        self->finish(job.path, job.stamp, std::move(image), false);
                    },
                    Qt::QueuedConnection);
        }
    }
}

void ProductLoader::start_ahead(const QString &path, const FileStamp &stamp)
{
    ahead_running = true;
    running.insert(path, stamp);
    Decoder decode;
    {
        QMutexLocker lock(&shared->mutex);
        decode = shared->decode;
    }
    // One at a time (ahead_running), on a detached thread like the others.
    std::thread([shared = shared, path, stamp, decode = std::move(decode)] {
        lower_this_thread_priority(AHEAD_NICENESS);
        QImage image = decoded(decode, path);
        QMutexLocker lock(&shared->mutex);
        if (ProductLoader *self = shared->owner) {
            QMetaObject::invokeMethod(
                    self,
                    [self, path, stamp, image = std::move(image)]() mutable {
                        self->finish(path, stamp, std::move(image), true);
                    },
                    Qt::QueuedConnection);
        }
    }).detach();
}

void ProductLoader::finish(const QString &path, const FileStamp &stamp, QImage image,
                           bool decoded_ahead_)
{
    if (decoded_ahead_)
        ahead_running = false;
    if (const auto started = running.constFind(path);
        started != running.cend() && *started == stamp)
        running.erase(started);

    const bool is_wanted = path == wanted;
    const std::optional<FileStamp> now = file_stamp(path);
    const bool still_the_file = now && *now == stamp;
    if (!image.isNull() && still_the_file
        && (is_wanted || path == current || ahead.contains(path))) {
        let_go(path);
        held.insert(path, { stamp, std::move(image) });
        keep_within_budget();
    } else if (!image.isNull()) {
        release_later(std::move(image)); // for a product left meanwhile
    }
    // Not decoded ahead again until the file changes: it does not decode, or it did not fit.
    if (decoded_ahead_ && still_the_file && !held.contains(path))
        skipped_ahead.insert(path, stamp);

    if (is_wanted) {
        if (now && !still_the_file && !running.contains(path)) {
            start_now(path, *now); // changed while it was decoded: the new content is wanted
            return;
        }
        if (!running.contains(path)) {
            wanted.clear();
            Q_EMIT finished(path, ready(path).has_value());
        }
    } else if (decoded_ahead_) {
        Q_EMIT decoded_ahead(path);
    }
    pump();
}

void ProductLoader::let_go(const QString &path)
{
    if (const auto entry = held.find(path); entry != held.end()) {
        release_later(std::move(entry->image));
        held.erase(entry);
    }
}

void ProductLoader::keep_within_budget()
{
    const QStringList paths = held.keys();
    for (const QString &path : paths) {
        if (path != current && path != wanted && !ahead.contains(path))
            let_go(path);
    }
    // Then the farthest of the photos ahead, until the rest fits.
    for (qsizetype i = ahead.size() - 1; i >= 0 && held_bytes() > budget; --i) {
        if (ahead.at(i) != current && ahead.at(i) != wanted)
            let_go(ahead.at(i));
    }
}

void ProductLoader::pump()
{
    // Nothing is decoded ahead while the photo wanted now still decodes: on two cores it would
    // take half the machine from it.
    if (ahead_running || current.isEmpty() || !wanted.isEmpty())
        return;
    const std::optional<QImage> on_canvas = ready(current);
    if (!on_canvas)
        return;
    // Photos of one folder are mostly of one size: the current one tells what the next costs.
    const qint64 estimate = on_canvas->sizeInBytes();
    qint64 nearer = estimate; // held by the current photo and those nearer
    for (qsizetype i = 0; i < ahead.size(); ++i) {
        const QString &path = ahead.at(i);
        if (path == current)
            continue;
        if (const std::optional<QImage> image = ready(path)) {
            nearer += image->sizeInBytes();
            continue;
        }
        const std::optional<FileStamp> stamp = file_stamp(path);
        if (!stamp || running.contains(path))
            continue;
        if (const auto skipped = skipped_ahead.constFind(path);
            skipped != skipped_ahead.cend() && *skipped == *stamp)
            continue;
        if (nearer + estimate > budget)
            return;
        // Room is made before the decode starts: the photos farther away go first.
        for (qsizetype j = ahead.size() - 1; j > i && held_bytes() + estimate > budget; --j) {
            if (ahead.at(j) != current)
                let_go(ahead.at(j));
        }
        start_ahead(path, *stamp);
        return;
    }
}

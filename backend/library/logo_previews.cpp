#include "library/logo_previews.h"

#include "imaging/readable_file.h"
#include "library/thread_priority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

bool logo_decodes_in_background(const std::optional<QSize> &stored_size, bool postscript,
                                int sync_side)
{
    if (postscript)
        return true;
    // Unknown from the header: the decode fails at once, with the same result either way.
    if (!stored_size)
        return false;
    return qint64(stored_size->width()) * stored_size->height() > qint64(sync_side) * sync_side;
}

LogoPreviews::LogoPreviews(Decoder decoder, QObject *parent)
    : QObject(parent), decoder(std::move(decoder))
{
    // One logo at a time: a second huge logo waits rather than doubling the memory in use.
    pool.setMaxThreadCount(1);
}

LogoPreviews::~LogoPreviews()
{
    pool.clear();
    pool.waitForDone();
    // Results posted by the decode that was running are dropped with this object.
}

void LogoPreviews::request(const QString &path)
{
    if (in_flight.contains(path))
        return;
    in_flight.insert(path);
    pool.start([this, path, decode = decoder] {
        lower_this_thread_priority();
        QString error;
        QImage image;
        // A named pipe, a device or a folder is never opened: a pipe would hold the worker.
        if (const auto reason = unreadable_reason(path))
            error = QCoreApplication::translate("library", "The logo cannot be read: %1 (%2)")
                            .arg(path, *reason);
        else if (decode)
            image = decode(path, &error);
        QMetaObject::invokeMethod(
                this,
                [this, path, image = std::move(image), error] {
                    in_flight.remove(path);
                    Q_EMIT decoded(path, image, error);
                },
                Qt::QueuedConnection);
    });
}

bool LogoPreviews::wait(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (busy() && !deadline.hasExpired()) {
        QEventLoop loop;
        const QMetaObject::Connection done
                = connect(this, &LogoPreviews::decoded, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(done);
    }
    return !busy();
}

#include "library/logo_previews.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_LINUX
#    include <sys/resource.h>
#    include <unistd.h>
#endif

namespace {

// Below the GUI thread's weight (as the thumbnail workers), so that on a busy machine the window
// does not wait for its turn behind a long decode.
void lower_this_thread_priority()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    }
#endif
}

} // namespace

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
        QImage image = decode ? decode(path, &error) : QImage();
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

#include "library/logo_previews.h"

#include "imaging/readable_file.h"
#include "library/thread_priority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

// One worker thread at most: a second huge logo waits rather than doubling the memory in use.
struct LogoPreviews::State
{
    std::mutex mutex;
    std::deque<QString> jobs;
    Decoder decode;
    LogoPreviews *owner = nullptr; // none once the owner is gone: results are dropped
    bool worker_running = false;
    std::atomic_bool stop { false };
};

LogoPreviews::LogoPreviews(Decoder decoder, QObject *parent)
    : QObject(parent), state(std::make_shared<State>())
{
    state->decode = std::move(decoder);
    state->owner = this;
}

LogoPreviews::~LogoPreviews()
{
    // Closing the window must not wait for a preview nobody will see (an EPS may render for
    // seconds): the worker keeps the shared state alive and finds no owner when it is done.
    const std::lock_guard lock(state->mutex);
    state->owner = nullptr;
    state->jobs.clear();
    state->stop = true;
}

void LogoPreviews::request(const QString &path)
{
    if (in_flight.contains(path))
        return;
    in_flight.insert(path);
    bool start = false;
    {
        const std::lock_guard lock(state->mutex);
        state->jobs.push_back(path);
        start = !std::exchange(state->worker_running, true);
    }
    if (start)
        std::thread([state = state] { work(state); }).detach();
}

void LogoPreviews::work(const std::shared_ptr<State> &state)
{
    lower_this_thread_priority();
    for (;;) {
        QString path;
        {
            const std::lock_guard lock(state->mutex);
            if (state->jobs.empty() || !state->owner) {
                state->worker_running = false;
                return;
            }
            path = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        QString error;
        QImage image;
        // A named pipe, a device or a folder is never opened: a pipe would hold the worker.
        if (const auto reason = unreadable_reason(path))
            error = QCoreApplication::translate("library", "The logo cannot be read: %1 (%2)")
                            .arg(path, *reason);
        else if (state->decode)
            image = state->decode(path, &error, &state->stop);
        const std::lock_guard lock(state->mutex);
        // Posted while the owner cannot go away; its destructor discards what is still queued.
        if (LogoPreviews *owner = state->owner) {
            QMetaObject::invokeMethod(
                    owner,
                    [owner, path, image = std::move(image), error] {
                        owner->in_flight.remove(path);
                        Q_EMIT owner->decoded(path, image, error);
                    },
                    Qt::QueuedConnection);
        }
    }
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

#pragma once

// Logo previews decoded on a worker thread. A logo whose decode takes long (a large picture, read
// whole to be brought down to the preview's size; an EPS, rendered by Ghostscript) is never
// decoded on the GUI thread: the window asks here and shows the preview when it arrives.

#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Whether a logo of `stored_size` (no value: unknown from its header) is decoded off the GUI
// thread: EPS always, any other picture when it has more pixels than a `sync_side` square.
[[nodiscard]] bool logo_decodes_in_background(const std::optional<QSize> &stored_size,
                                              bool postscript, int sync_side);

class LogoPreviews : public QObject
{
    Q_OBJECT
public:
    // Decodes a logo's preview; a null image when it does not decode, with a sentence for the
    // user in `error`. Runs on the worker thread, and may outlive this object: it must hold
    // nothing of the window. `stop` is set when the result is no longer wanted (an EPS render
    // then stops at once).
    using Decoder = std::function<QImage(const QString &path, QString *error,
                                         const std::atomic_bool *stop)>;

    explicit LogoPreviews(Decoder decoder, QObject *parent = nullptr);
    // Waits for nothing: queued decodes are dropped, and the one under way is told to stop and
    // left to end on its own thread, its result unused.
    ~LogoPreviews() override;

    // Queues a decode of `path`, unless one is already queued or running.
    void request(const QString &path);
    [[nodiscard]] bool busy() const { return !in_flight.isEmpty(); }
    [[nodiscard]] bool pending(const QString &path) const { return in_flight.contains(path); }
    // Runs the event loop until no decode is queued or running, or `timeout_ms` has passed;
    // returns whether all finished.
    bool wait(int timeout_ms = 30000);

Q_SIGNALS:
    // A decode finished (on the GUI thread); `image` is null when the file did not decode, and
    // `error` then says why.
    void decoded(const QString &path, const QImage &image, const QString &error);

private:
    // What the worker thread shares with this object; it lives as long as either of them.
    struct State;
    static void work(const std::shared_ptr<State> &state);

    QSet<QString> in_flight;
    std::shared_ptr<State> state;
};

#pragma once

// What the benchmarks that drive the window and time renders share: the event loop run for a
// while, a mouse event sent to a view, one render timed.

#include "export/mockup_render.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>
#include <exception>

#include "bench_folder.h"

namespace bench {

// The event loop runs for `ms` milliseconds.
inline void wait_ms(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A mouse event of `type` at `at`, the left button held (pressed, or released by this event).
inline void send_mouse(QWidget *viewport, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

// Wall time of one render of `job`, -1 when it failed; the CPU time of all its threads is added
// to `*cpu_ms`.
inline double render_ms(const mockup::Job &job, double *cpu_ms = nullptr)
{
    const double cpu_before = process_cpu_ms();
    QElapsedTimer clock;
    clock.start();
    try {
        mockup::render_mockup_file(job);
    } catch (const std::exception &e) {
        std::printf("  (a render failed: %s)\n", e.what());
        return -1;
    }
    const double wall = double(clock.nsecsElapsed()) / 1e6;
    if (cpu_ms)
        *cpu_ms += process_cpu_ms() - cpu_before;
    return wall;
}

} // namespace bench

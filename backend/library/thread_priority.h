#pragma once

// Background decoding runs below the GUI thread's weight. The threads of one process share that
// process's part of the CPU (the scheduler groups them), so on a busy machine a decoding thread at
// the GUI thread's weight made it wait its turn for 80 ms and more. At a lower weight the
// decoders still use all of the CPU the GUI thread leaves idle.

#include <QtGlobal>

#ifdef Q_OS_LINUX
#    include <sys/resource.h>
#    include <unistd.h>
#endif

// Lowers the calling thread to `niceness`, once; a thread is never raised again (that needs a
// privilege), so a pool keeps to one level.
inline void lower_this_thread_priority(int niceness = 10)
{
#ifdef Q_OS_LINUX
    thread_local int lowered_to = 0;
    if (lowered_to < niceness) {
        lowered_to = niceness;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
    }
#else
    Q_UNUSED(niceness);
#endif
}

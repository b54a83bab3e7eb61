#include "files/reader_fence.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>

#include "process/process_signals.h"

namespace platform {

namespace {

// The fence is taken on the interface thread, which must not stall: a
// web server reads the image in well under a millisecond, so a short
// wait finds a moment with no reader in nearly every cycle. A server that
// keeps the file open for good never leaves one; then the write goes on
// without the fence.
constexpr long kWaitNanoseconds = 3 * 1000 * 1000;
constexpr long kPauseNanoseconds = 100 * 1000;

long NanosecondsSince(const timespec& start) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
}

}  // namespace

ReaderFence::ReaderFence(int fd) : fd_(fd) {
    // Without SIGIO blocked in every thread, a reader's open would end us.
    if (!ProcessSignalsPrepared()) return;
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
            held_ = true;
            return;
        }
        // Anything but "someone has it open" (not the owner, no leases
        // here) will not change by waiting.
        if (errno != EAGAIN || NanosecondsSince(start) >= kWaitNanoseconds) return;
        timespec pause {0, kPauseNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

ReaderFence::~ReaderFence() {
    if (!held_) return;
    fcntl(fd_, F_SETLEASE, F_UNLCK);
    // A reader that came while we held it raised SIGIO; it is done with.
    TakePendingSigio();
}

}  // namespace platform

#include "files/reader_fence.h"

#include <fcntl.h>
#include <time.h>

#include <atomic>
#include <cerrno>

#include "process/process_signals.h"

namespace platform {

namespace {

// The fence is taken on the interface thread, which must not stall for
// long: a web server reads the image in well under a millisecond, yet on a
// busy machine a reader may be put aside for several milliseconds with the
// file open, so the wait outlasts a few of the scheduler's turns. A server
// that keeps the file open for good never leaves a moment; then the write
// goes on without the fence.
constexpr long kWaitNanoseconds = 20 * 1000 * 1000;
constexpr long kPauseNanoseconds = 100 * 1000;

std::atomic<unsigned long> missed{0};

long NanosecondsSince(const timespec& start) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
}

}  // namespace

ReaderFence::ReaderFence(int fd) : fd_(fd) {
    // Without SIGIO blocked in every thread, a reader's open would end us.
    if (!ProcessSignalsPrepared()) {
        ++missed;
        return;
    }
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
            held_ = true;
            return;
        }
        // Anything but "someone has it open" (not the owner, no leases
        // here) will not change by waiting.
        if (errno != EAGAIN || NanosecondsSince(start) >= kWaitNanoseconds) {
            ++missed;
            return;
        }
        timespec pause {0, kPauseNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

unsigned long ReaderFence::Missed() { return missed; }

ReaderFence::~ReaderFence() {
    if (!held_) return;
    fcntl(fd_, F_SETLEASE, F_UNLCK);
    // A reader that came while we held it raised SIGIO; it is done with.
    TakePendingSigio();
}

}  // namespace platform

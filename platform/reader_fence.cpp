#include "platform/reader_fence.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace platform {

namespace {

// A reader holds the image for a request; a server that caches open
// files holds it for good, and then the cycle must not stall long.
constexpr int kTries = 100;
constexpr long kPauseNanoseconds = 1000 * 1000;

// An open by a reader sends SIGIO to the lease holder, which would end
// the process by default.
bool IgnoreSigioIfDefault() {
    struct sigaction current {};
    if (sigaction(SIGIO, nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return false;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGIO, &ignore, nullptr) == 0;
}

void RestoreSigio() {
    // One that stayed pending (blocked) must not end us once it is default again.
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGIO)) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGIO);
        struct timespec none {};
        sigtimedwait(&only, nullptr, &none);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGIO, &fallback, nullptr);
}

}  // namespace

ReaderFence::ReaderFence(int fd) : fd_(fd) {
    ignoringSigio_ = IgnoreSigioIfDefault();
    for (int i = 0; i < kTries; ++i) {
        if (fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
            held_ = true;
            return;
        }
        // Anything but "someone has it open" (not the owner, no leases
        // here) will not change by waiting.
        if (errno != EAGAIN) break;
        struct timespec pause {0, kPauseNanoseconds};
        nanosleep(&pause, nullptr);
    }
    if (ignoringSigio_) RestoreSigio();
    ignoringSigio_ = false;
}

ReaderFence::~ReaderFence() {
    if (held_) fcntl(fd_, F_SETLEASE, F_UNLCK);
    if (ignoringSigio_) RestoreSigio();
}

}  // namespace platform

#include "process/process_signals.h"

#include <signal.h>
#include <time.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> prepared{false};

sigset_t OnlySigio() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGIO);
    return set;
}

}  // namespace

void PrepareProcessSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigset_t sigio = OnlySigio();
    if (pthread_sigmask(SIG_BLOCK, &sigio, nullptr) == 0) prepared = true;
}

bool ProcessSignalsPrepared() { return prepared; }

void TakePendingSigio() {
    sigset_t sigio = OnlySigio();
    struct timespec none {};
    while (sigtimedwait(&sigio, nullptr, &none) == SIGIO) {
    }
}

void DefaultSignalsForChild(posix_spawnattr_t* attributes) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attributes, &defaults);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace platform

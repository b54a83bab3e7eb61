#include "process/process_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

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

sigset_t SessionEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockSessionEndSignals() {
    sigset_t set = SessionEndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int OpenSessionEndSignals() {
    sigset_t set = SessionEndSignals();
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

std::string TakeSessionEndSignal(int fd) {
    signalfd_siginfo info {};
    if (read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return "";
    return info.ssi_signo == SIGHUP ? "SIGHUP" : info.ssi_signo == SIGTERM ? "SIGTERM" : "";
}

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
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attributes, &defaults);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace platform

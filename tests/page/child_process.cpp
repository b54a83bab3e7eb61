#include "child_process.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace pagetest {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

namespace {

// True once `pid` has ended; it stays a zombie (its id still ours) until reaped.
bool Ended(pid_t pid, double seconds) {
    double deadline = Now() + seconds;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
        if (info.si_pid == pid) return true;
        if (Now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool WaitForExit(pid_t pid, double seconds) {
    if (!Ended(pid, seconds)) return false;
    waitpid(pid, nullptr, 0);
    return true;
}

void StopGroup(pid_t pid, int signal, double graceSeconds) {
    if (pid <= 0) return;
    kill(-pid, signal);
    Ended(pid, graceSeconds);
    // Helpers the leader left behind; the unreaped leader keeps the group's id ours.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // They come to us as orphans (see AdoptOrphans): reap them too.
    double deadline = Now() + 5;
    while (Now() < deadline) {
        pid_t r = waitpid(-pid, nullptr, WNOHANG);
        if (r < 0 && errno == ECHILD) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::string MakeTempFolder(const char* prefix) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

Argv::Argv(std::vector<std::string> args) : args_(std::move(args)) {
    for (std::string& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
}

}  // namespace pagetest

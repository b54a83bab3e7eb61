#pragma once
// Small helpers for the processes the page tests start themselves.
#include <sys/types.h>

#include <string>
#include <vector>

namespace pagetest {

// Waits up to `seconds` for `pid` to end; true when it did (and was reaped).
bool WaitForExit(pid_t pid, double seconds);
// Sends `signal` to the process group that `pid` leads (a child started in
// a group of its own), kills what is left after the grace time, and reaps it.
void StopGroup(pid_t pid, int signal, double graceSeconds);
// Makes orphans of our children ours rather than init's, so StopGroup can
// reap them.
void AdoptOrphans();
// A fresh folder under the system's temporary folder.
std::string MakeTempFolder(const char* prefix);
// Monotonic seconds.
double Now();

// argv for execv, built before fork so the child only calls exec.
class Argv {
public:
    explicit Argv(std::vector<std::string> args);
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

}  // namespace pagetest

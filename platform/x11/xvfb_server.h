#pragma once
// A private Xvfb server for tests and benchmarks, and programs run on it.
// Each is stopped by its own process id, never by name.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
public:
    // Runs `argv` with DISPLAY set to `display` (empty: unchanged) and its
    // output thrown away; null when it cannot be started.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                               const std::string& display = "",
                                               int displayFd = -1);
    ~ChildProcess();  // SIGTERM, then waits
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    bool reaped_ = false;
};

class XvfbServer {
public:
    // Starts `Xvfb -displayfd N -screen 0 WxHxD -noreset -nolisten tcp`
    // plus `extraArgs`; null when it does not come up within half a minute.
    static std::unique_ptr<XvfbServer> Start(int width, int height, int depth,
                                             const std::vector<std::string>& extraArgs = {});

    const std::string& display() const { return display_; }  // ":N"
    pid_t pid() const { return process_->pid(); }

private:
    XvfbServer(std::unique_ptr<ChildProcess> process, std::string display)
        : process_(std::move(process)), display_(std::move(display)) {}
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

}  // namespace platform

#include "platform/x11/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::string& display, int displayFd) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return nullptr;
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        if (displayFd >= 0) fcntl(displayFd, F_SETFD, 0);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

bool ChildProcess::Running() {
    if (reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

ChildProcess::~ChildProcess() {
    if (reaped_) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
}

std::unique_ptr<XvfbServer> XvfbServer::Start(int width, int height, int depth,
                                              const std::vector<std::string>& extraArgs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    std::vector<std::string> argv = {"Xvfb",    "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x" +
                                         std::to_string(depth),
                                     "-noreset", "-nolisten", "tcp"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    std::unique_ptr<ChildProcess> process = ChildProcess::Start(argv, "", fds[1]);
    close(fds[1]);
    std::string number;
    if (process) {
        // Xvfb writes the display number and a newline once it accepts
        // clients; a loaded machine may take a while.
        pollfd waitFor{fds[0], POLLIN, 0};
        while (poll(&waitFor, 1, 30000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
    }
    close(fds[0]);
    if (!process || number.empty()) return nullptr;
    return std::unique_ptr<XvfbServer>(new XvfbServer(std::move(process), ":" + number));
}

}  // namespace platform

#include "platform/sftp/ssh_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "process/child_descriptors.h"

namespace platform::sftp {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& items) {
    std::vector<char*> out;
    for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool SshChild::Start(const SshCommand& command, std::string* error) {
    int pair[2], err[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("no socket for ssh: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        *error = std::string("no pipe for ssh: ") + std::strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    CloseInheritedDescriptors(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: a terminal's Ctrl-C is ours to handle, and Stop
    // reaches a ProxyCommand too. Signals as a fresh process has them.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = Pointers(command.argv), env = Pointers(command.env);
    // The user's ssh, found on PATH as a shell would.
    int spawned = posix_spawnp(&pid_, command.argv[0].c_str(), &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pair[1]);
    close(err[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(pair[0]);
        close(err[0]);
        *error = "ssh could not be started: " + std::string(std::strerror(spawned));
        return false;
    }
    CloseFd(stderr_);
    socket_ = pair[0];
    stderr_ = err[0];
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    fcntl(stderr_, F_SETFL, fcntl(stderr_, F_GETFL) | O_NONBLOCK);
    status_ = -1;
    return true;
}

bool SshChild::Ended(int* status) {
    if (pid_ <= 0) {
        *status = status_;
        return true;
    }
    int s = 0;
    pid_t r = waitpid(pid_, &s, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        status_ = r == pid_ ? s : -1;
        pid_ = -1;
        *status = status_;
        return true;
    }
    return false;
}

int SshChild::Stop() {
    CloseFd(socket_);
    if (pid_ > 0) {
        int status = -1;
        // Closing its input ends a healthy ssh at once; TERM, then KILL, for one that hangs.
        for (int step = 0; step < 60 && !Ended(&status); ++step) {
            if (step == 10) kill(-pid_, SIGTERM);
            if (step == 40) kill(-pid_, SIGKILL);
            timespec pause{0, 50 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            int s = 0;
            if (waitpid(pid_, &s, 0) == pid_) status_ = s;
            pid_ = -1;
        }
    }
    return status_;
}

SshChild::~SshChild() {
    Stop();
    CloseFd(stderr_);
}

}  // namespace platform::sftp

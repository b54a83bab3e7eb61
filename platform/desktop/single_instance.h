#pragma once
// One running program per user and display. The first start takes a lock
// and listens on a socket beside it; a later start finds the lock taken and
// asks the first, over that socket, to raise its panel (and maybe start
// grabbing). The kernel drops the lock of a killed program, so a stale lock
// never blocks a start. A lock or socket that is not ours is neither used
// nor removed.
#include <string>

namespace platform::desktop {

// Pause and Resume: publish the paused frame, or the screen again; the
// panel stays where it is.
enum class Request { Raise, RaiseAndStart, Pause, Resume };

// $XDG_RUNTIME_DIR when it is a folder of ours, else the settings folder.
std::string InstanceFolder();
// "quorvane-" and the display without its screen number ("quorvane-:0").
std::string InstanceName(const std::string& display);

class SingleInstance {
public:
    enum class Role {
        First,   // ours alone; Accept serves the later starts (when the socket is ours)
        Second,  // another is running: Ask it
        Alone,   // the lock is not ours: run unguarded
    };

    SingleInstance(std::string folder, std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role Claim();
    // Second: hands the request to the first; true once it has answered.
    bool Ask(Request request, double seconds);
    // First: the socket to watch for later starts; -1 when there is none.
    int listenFd() const { return listenFd_; }
    // Takes one waiting start's request and answers it; false when there
    // was none, or it came from another user.
    bool Accept(Request* request);

    const std::string& lockPath() const { return lockPath_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    bool Listen();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

}  // namespace platform::desktop

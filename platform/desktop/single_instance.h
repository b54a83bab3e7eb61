#pragma once
// One running program per user and display. The first start takes a lock
// and listens on a socket beside it; a later start finds the lock taken and
// asks the first, over that socket, to raise its panel (and maybe start
// grabbing). The kernel drops the lock of a killed program, so a stale lock
// never blocks a start. A lock or socket that is not ours is neither used
// nor removed.
#include <map>
#include <string>
#include <vector>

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

    // The first serves later starts on its interface thread, so nothing
    // here waits: a start is taken from the listening socket, then its
    // line is read as it comes, on its own socket. A client may send one
    // short line and gets a second to do so; anything else is dropped.
    static constexpr size_t kMaxLine = 256;
    static constexpr double kClientSeconds = 1;
    static constexpr size_t kMaxClients = 16;

    // Takes every start waiting on the listening socket; `now` is a
    // steady clock's seconds. The new clients' sockets, to watch for
    // reading. Another user's start is closed at once.
    std::vector<int> AcceptClients(double now);
    // Reads what the client on `fd` has sent so far. True when it is done
    // with: answered (its request in *request) or dropped; its socket is
    // then closed. False while its line is still to come.
    bool ReadClient(int fd, bool* served, Request* request);
    // Drops the clients that sent no whole line within their second; the
    // sockets that were closed.
    std::vector<int> DropLateClients(double now);
    size_t clientCount() const { return clients_.size(); }

    const std::string& lockPath() const { return lockPath_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    bool Listen();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    struct Client {
        double since = 0;
        std::string line;
    };
    std::map<int, Client> clients_;
    bool toldOfJunk_ = false;
};

}  // namespace platform::desktop

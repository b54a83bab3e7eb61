#include "platform/desktop/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "process/log.h"
#include "platform/registry/locked_file.h"
#include "platform/registry/registry_file.h"

namespace platform::desktop {

namespace {

constexpr const char* kRaise = "raise\n";
constexpr const char* kStart = "start\n";
constexpr const char* kPause = "pause\n";
constexpr const char* kResume = "resume\n";

const char* RequestText(Request request) {
    switch (request) {
        case Request::RaiseAndStart: return kStart;
        case Request::Pause: return kPause;
        case Request::Resume: return kResume;
        default: return kRaise;
    }
}
constexpr const char* kAnswer = "ok\n";

bool OwnedFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

// A socket file of ours; anything else at the path is left alone.
bool OurSocket(const std::string& path, bool* exists) {
    struct stat st {};
    *exists = lstat(path.c_str(), &st) == 0;
    return *exists && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

}  // namespace

std::string InstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && OwnedFolder(runtime)) return runtime;
    return ConfigHome() + "/quorvane";
}

std::string InstanceName(const std::string& display) {
    std::string name = display;
    size_t colon = name.rfind(':');
    size_t dot = name.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) name.erase(dot);
    for (char& c : name)
        if (c == '/') c = '_';
    return "quorvane-" + name;
}

SingleInstance::SingleInstance(std::string folder, std::string name)
    : lockPath_(folder + "/" + name + ".lock"), socketPath_(folder + "/" + name + ".sock") {}

SingleInstance::~SingleInstance() {
    for (const auto& client : clients_) close(client.first);
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0) close(lockFd_);
}

SingleInstance::Role SingleInstance::Claim() {
    MakeFolders(lockPath_.substr(0, lockPath_.rfind('/')));
    int fd = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        const std::string cause = fd < 0 ? std::strerror(errno) : "not a file of ours";
        if (fd >= 0) close(fd);
        LogLine("lock " + lockPath_ + " not used (" + cause + "): running without a check for another instance");
        return Role::Alone;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return Role::Second;
    }
    lockFd_ = fd;
    Listen();
    return Role::First;
}

bool SingleInstance::Listen() {
    bool exists = false;
    if (OurSocket(socketPath_, &exists)) {
        unlink(socketPath_.c_str());  // left by a killed instance: the lock is ours now
    } else if (exists) {
        LogLine("socket " + socketPath_ + " is not ours: not used; later starts cannot reach this one");
        return false;
    }
    sockaddr_un address;
    if (!FillAddress(socketPath_, &address)) {
        LogLine("socket path too long: " + socketPath_);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // The socket file takes the mode of the socket itself (less the umask)
    // on Linux; the umask is not changed, as other threads may create files.
    // Whoever reaches it anyway is checked by SO_PEERCRED.
    if (fchmod(fd, 0600) != 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath_.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        LogLine("cannot listen on " + socketPath_ + ": " + std::strerror(errno));
        close(fd);
        return false;
    }
    listenFd_ = fd;
    return true;
}

bool SingleInstance::Ask(Request request, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool closedUnanswered = false;
    // The first may still be starting: its socket comes right after its
    // lock. Or every place it has for clients is taken (by clients that
    // say nothing, dropped after their second): it closes ours at once
    // without a word, and a place is free again soon.
    for (;;) {
        bool exists = false;
        if (!OurSocket(socketPath_, &exists) && exists) {
            LogLine("socket " + socketPath_ + " is not ours: not used; cannot reach the running instance");
            return false;
        }
        sockaddr_un address;
        if (!FillAddress(socketPath_, &address)) return false;
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (exists && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const char* text = RequestText(request);
            bool sent = send(fd, text, std::strlen(text), MSG_NOSIGNAL) == static_cast<ssize_t>(std::strlen(text));
            char reply[8] = {};
            int remainingMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   deadline - std::chrono::steady_clock::now())
                                                   .count());
            bool readable = sent && WaitFor(fd, POLLIN, remainingMs > 0 ? remainingMs : 0);
            ssize_t got = readable ? read(fd, reply, sizeof reply - 1) : -1;
            close(fd);
            if (got > 0 && std::strcmp(reply, kAnswer) == 0) return true;
            // Closed without an answer (or unsent): asked again while time is left.
            closedUnanswered = !sent || (readable && got <= 0);
            if (!closedUnanswered) {
                LogLine("the running instance did not answer");
                return false;
            }
        } else {
            close(fd);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            LogLine(closedUnanswered ? "the running instance had no place for this request"
                                     : "cannot reach the running instance at " + socketPath_);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<int> SingleInstance::AcceptClients(double now) {
    std::vector<int> added;
    if (listenFd_ < 0) return added;
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return added;  // none left (EAGAIN), or out of files until one closes
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        bool ours = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
        if (!ours || clients_.size() >= kMaxClients) {
            close(fd);
            continue;
        }
        clients_[fd] = Client{now, {}};
        added.push_back(fd);
    }
}

bool SingleInstance::ReadClient(int fd, bool* served, Request* request) {
    *served = false;
    auto it = clients_.find(fd);
    if (it == clients_.end()) return true;
    std::string& line = it->second.line;
    char block[kMaxLine + 1];
    for (;;) {
        ssize_t n = recv(fd, block, kMaxLine + 1 - line.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) break;  // gone before its line ended, or failed
        line.append(block, static_cast<size_t>(n));
        if (line.find('\n') != std::string::npos || line.size() > kMaxLine) break;
    }
    // One line and nothing after it; junk and longer lines get no answer.
    for (Request r : {Request::Raise, Request::RaiseAndStart, Request::Pause, Request::Resume}) {
        if (line == RequestText(r)) {
            *request = r;
            *served = true;
        }
    }
    if (*served) {
        // A client that went away meanwhile gets EPIPE here, not us a signal.
        ssize_t ignored = send(fd, kAnswer, std::strlen(kAnswer), MSG_DONTWAIT | MSG_NOSIGNAL);
        (void)ignored;
    } else if (!line.empty() && !toldOfJunk_) {
        // Once a run: a client that sends junk must not fill the log.
        LogLine("a request on " + socketPath_ + " that is not ours: ignored, as are any later");
        toldOfJunk_ = true;
    }
    clients_.erase(it);
    close(fd);
    return true;
}

std::vector<int> SingleInstance::DropLateClients(double now) {
    std::vector<int> dropped;
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (now - it->second.since >= kClientSeconds) {
            close(it->first);
            dropped.push_back(it->first);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace platform::desktop

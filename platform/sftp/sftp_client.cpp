#include "platform/sftp/sftp_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "platform/sftp/askpass.h"

namespace platform::sftp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kWriteChunk = 32 * 1024;
constexpr size_t kWritesInFlight = 32;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

std::string StatusWords(uint32_t code) {
    switch (code) {
        case kOk: return "done";
        case kEof: return "end of file";
        case kNoSuchFile: return "no such file or folder";
        case kPermissionDenied: return "permission denied";
        case kFailure: return "the server could not do it";
        case kBadMessage: return "the server did not understand the request";
        case kNoConnection: return "no connection";
        case kConnectionLost: return "the connection was lost";
        case kOpUnsupported: return "the server does not do that";
        default: return "status " + std::to_string(code);
    }
}

namespace {

// A status the server answered, told as a failure of `what`.
SftpStatus Refused(uint32_t code, const std::string& what) {
    return SftpStatus{false, code, false, what + ": " + StatusWords(code)};
}

}  // namespace

SftpClient::SftpClient() = default;
SftpClient::~SftpClient() = default;

SftpStatus SftpClient::Connect(const SshTarget& target, const std::string& accountSshFolder,
                               const std::vector<std::string>& environ, const std::string& password,
                               const SftpLimits& limits) {
    limits_ = limits;
    SshTarget t = target;
    t.connectSeconds = limits.connectSeconds;
    if (!password.empty()) {
        askpass_ = std::make_unique<AskpassServer>(password);
        if (!askpass_->ok()) {
            askpass_.reset();
            return SftpStatus{false, kOk, false, "no private socket for the password could be made"};
        } else {
            t.askpassSocket = askpass_->socketPath();
        }
    } else {
        t.askpassProgram.clear();
    }
    std::string error;
    if (!child_.Start(BuildSshCommand(t, accountSshFolder, environ), &error)) {
        lost_ = true;
        lostWhy_ = error;
        return LostStatus();
    }
    out_ = PacketWriter(kInit).U32(3).Frame();
    const Clock::time_point start = Clock::now();
    while (!versioned_ && !lost_) {
        if (SecondsSince(start) > limits_.connectSeconds + limits_.quietSeconds) {
            Lose("ssh did not get through in " + std::to_string(limits_.connectSeconds + limits_.quietSeconds) + " s");
            break;
        }
        Pump(100);
    }
    // No prompt is answered once the session runs.
    askpass_.reset();
    if (lost_) return LostStatus();
    up_ = true;
    return SftpStatus{};
}

bool SftpClient::Alive() {
    if (!up_) return false;
    Pump(0);
    return up_;
}

PacketWriter SftpClient::Request(uint8_t type, uint32_t* id) {
    *id = nextId_++;
    PacketWriter w(type);
    w.U32(*id);
    return w;
}

uint32_t SftpClient::Queue(PacketWriter& packet, uint32_t id) {
    if (pending_.empty()) lastHeard_ = Clock::now();
    pending_[id] = true;
    out_ += packet.Frame();
    return id;
}

bool SftpClient::Pump(int timeoutMs) {
    if (lost_) return false;
    if (abandon_ && abandon_->load()) {
        Lose("abandoned");
        return false;
    }
    if (Clock::now() > deadline_) {
        Lose("not done in " + std::to_string(deadlineSeconds_) + " s");
        return false;
    }
    pollfd fds[3];
    nfds_t n = 0;
    fds[n++] = {child_.fd(), static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
    const nfds_t errIndex = stderrOpen_ ? n : 99;
    if (stderrOpen_) fds[n++] = {child_.stderrFd(), POLLIN, 0};
    const nfds_t askIndex = askpass_ ? n : 99;
    if (askpass_) fds[n++] = {askpass_->fd(), POLLIN, 0};
    if (poll(fds, n, timeoutMs) < 0 && errno != EINTR) {
        Lose(std::string("poll: ") + std::strerror(errno));
        return false;
    }
    if (errIndex < n && fds[errIndex].revents) ReadStderr();
    if (askIndex < n && (fds[askIndex].revents & POLLIN)) askpass_->Serve();
    if (fds[0].revents & POLLOUT) {
        ssize_t sent = send(child_.fd(), out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            out_.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            Lose(kSshEnded);
            return false;
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[64 * 1024];
        for (;;) {
            ssize_t got = recv(child_.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                in_.append(buffer, static_cast<size_t>(got));
                lastHeard_ = Clock::now();
                // Each piece is taken apart as it comes, so a length is
                // checked before more is kept: what waits is at most one
                // packet, however much the server sends.
                std::string body;
                bool tooLong = false;
                while (!lost_ && TakePacket(in_, &body, &tooLong)) Dispatch(body);
                if (tooLong) Lose("the server sent a packet of impossible length");
                if (lost_) return false;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
            Lose(kSshEnded);
            return false;
        }
    }
    return !lost_;
}

void SftpClient::ReadStderr() {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(child_.stderrFd(), buffer, sizeof buffer);
        if (got > 0) {
            said_.Feed(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) stderrOpen_ = false;
        break;
    }
}

void SftpClient::Dispatch(const std::string& body) {
    PacketReader r(body);
    const uint8_t type = r.U8();
    if (!versioned_) {
        if (type != kVersion) {
            Lose("the server did not start SFTP");
            return;
        }
        version_ = r.U32();
        while (r.ok() && !r.AtEnd()) {
            std::string name = r.String(), data = r.String();
            if (r.ok()) extensions_[name] = data;
        }
        if (!r.ok() || version_ < 3) {
            Lose("the server speaks SFTP version " + std::to_string(version_) + ", not 3");
            return;
        }
        versioned_ = true;
        return;
    }
    const uint32_t id = r.U32();
    if (!r.ok() || pending_.erase(id) == 0) {
        Lose("the server answered a request that was never made");
        return;
    }
    replies_[id] = body;
}

void SftpClient::Lose(const std::string& why) {
    if (lost_) return;
    lost_ = true;
    up_ = false;
    lostWhy_ = why;
    exitStatus_ = child_.Stop();
    // ssh's last words are written before it ends; read them all.
    if (stderrOpen_) ReadStderr();
    pending_.clear();
    replies_.clear();
    out_.clear();
    in_.clear();
}

SftpStatus SftpClient::LostStatus() const {
    SftpStatus s;
    s.ok = false;
    s.lost = true;
    s.code = kConnectionLost;
    s.text = lostWhy_;
    return s;
}

bool SftpClient::Await(uint32_t id, std::string* reply) {
    for (;;) {
        auto found = replies_.find(id);
        if (found != replies_.end()) {
            *reply = std::move(found->second);
            replies_.erase(found);
            return true;
        }
        if (lost_) return false;
        if (SecondsSince(lastHeard_) > limits_.quietSeconds) {
            Lose("the server did not answer for " + std::to_string(limits_.quietSeconds) + " s");
            return false;
        }
        Pump(100);
    }
}

bool SftpClient::Reply(uint32_t id, PacketReader* reader, uint8_t* type) {
    std::string body;
    if (!Await(id, &body)) return false;
    *reader = PacketReader(std::move(body));
    *type = reader->U8();
    reader->U32();  // the id, matched already
    return true;
}

SftpStatus SftpClient::StatusReply(uint32_t id, const std::string& what) {
    PacketReader r{""};
    uint8_t type;
    if (!Reply(id, &r, &type)) return LostStatus();
    if (type != kStatus) {
        Lose("the server answered " + what + " with packet type " + std::to_string(type));
        return LostStatus();
    }
    const uint32_t code = r.U32();
    return code == kOk ? SftpStatus{} : Refused(code, what);
}

SftpStatus SftpClient::HandleReply(uint32_t id, std::string* handle, const std::string& what) {
    PacketReader r{""};
    uint8_t type;
    if (!Reply(id, &r, &type)) return LostStatus();
    if (type == kHandle) {
        *handle = r.String();
        if (r.ok()) return SftpStatus{};
    } else if (type == kStatus) {
        const uint32_t code = r.U32();
        if (code != kOk) return Refused(code, what);
    }
    Lose("the server answered " + what + " with nonsense");
    return LostStatus();
}

SftpStatus SftpClient::Open(const std::string& path, uint32_t flags, const Attributes& attrs, std::string* handle) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kOpen, &id);
    w.String(path).U32(flags).Attrs(attrs);
    Queue(w, id);
    return HandleReply(id, handle, "open " + path);
}

SftpStatus SftpClient::Write(const std::string& handle, const std::string& bytes) {
    if (!up_) return LostStatus();
    std::deque<uint32_t> inFlight;
    SftpStatus first;
    size_t offset = 0;
    while (offset < bytes.size() || !inFlight.empty()) {
        // After a failure no more is sent, but the answers in flight are
        // still taken, so the session stays in step.
        while (first.ok && offset < bytes.size() && inFlight.size() < kWritesInFlight) {
            size_t n = std::min(kWriteChunk, bytes.size() - offset);
            uint32_t id;
            PacketWriter w = Request(kWrite, &id);
            w.String(handle).U64(offset).Bytes(bytes.data() + offset, n);
            inFlight.push_back(Queue(w, id));
            offset += n;
        }
        if (inFlight.empty()) break;
        SftpStatus s = StatusReply(inFlight.front(), "write");
        inFlight.pop_front();
        if (s.lost) return s;
        if (!s.ok && first.ok) first = s;
    }
    return first;
}

SftpStatus SftpClient::Close(const std::string& handle) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kClose, &id);
    w.String(handle);
    Queue(w, id);
    return StatusReply(id, "close");
}

SftpStatus SftpClient::Extended(const char* name, const std::vector<std::string>& arguments, const std::string& what) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kExtended, &id);
    w.String(name);
    for (const std::string& a : arguments) w.String(a);
    Queue(w, id);
    return StatusReply(id, what);
}

SftpStatus SftpClient::Fsync(const std::string& handle) { return Extended("fsync@openssh.com", {handle}, "fsync"); }

SftpStatus SftpClient::PosixRename(const std::string& from, const std::string& to) {
    return Extended("posix-rename@openssh.com", {from, to}, "rename " + from + " to " + to);
}

SftpStatus SftpClient::Stat(const std::string& path, Attributes* attrs) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kStat, &id);
    w.String(path);
    Queue(w, id);
    PacketReader r{""};
    uint8_t type;
    if (!Reply(id, &r, &type)) return LostStatus();
    if (type == kAttrs) {
        *attrs = r.Attrs();
        if (r.ok()) return SftpStatus{};
    } else if (type == kStatus) {
        const uint32_t code = r.U32();
        if (code != kOk) return Refused(code, "stat " + path);
    }
    Lose("the server answered stat with nonsense");
    return LostStatus();
}

SftpStatus SftpClient::Remove(const std::string& path) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kRemove, &id);
    w.String(path);
    Queue(w, id);
    return StatusReply(id, "remove " + path);
}

SftpStatus SftpClient::Rmdir(const std::string& path) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kRmdir, &id);
    w.String(path);
    Queue(w, id);
    return StatusReply(id, "remove folder " + path);
}

SftpStatus SftpClient::Mkdir(const std::string& path) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kMkdir, &id);
    Attributes none;
    w.String(path).Attrs(none);
    Queue(w, id);
    return StatusReply(id, "make folder " + path);
}

SftpStatus SftpClient::Rename(const std::string& from, const std::string& to) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kRename, &id);
    w.String(from).String(to);
    Queue(w, id);
    return StatusReply(id, "rename " + from + " to " + to);
}

SftpStatus SftpClient::OpenDir(const std::string& path, std::string* handle) {
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kOpendir, &id);
    w.String(path);
    Queue(w, id);
    return HandleReply(id, handle, "open folder " + path);
}

SftpStatus SftpClient::ReadDir(const std::string& handle, std::vector<std::string>* names, bool* end,
                               std::vector<std::string>* folders) {
    *end = false;
    if (!up_) return LostStatus();
    uint32_t id;
    PacketWriter w = Request(kReaddir, &id);
    w.String(handle);
    Queue(w, id);
    PacketReader r{""};
    uint8_t type;
    if (!Reply(id, &r, &type)) return LostStatus();
    if (type == kStatus) {
        const uint32_t code = r.U32();
        if (code != kEof) return Refused(code, "read folder");
        *end = true;
        return SftpStatus{true, code, false, ""};
    }
    if (type == kName) {
        for (uint32_t n = r.U32(); n > 0 && r.ok(); --n) {
            std::string name = r.String();
            r.String();  // the long form, as `ls -l` would print it
            Attributes a = r.Attrs();
            if (!r.ok() || name == "." || name == "..") continue;
            names->push_back(name);
            const bool folder = (a.flags & kAttrPermissions) && (a.permissions & 0170000) == 0040000;
            if (folders && folder) folders->push_back(name);
        }
        if (r.ok()) return SftpStatus{};
    }
    Lose("the server answered readdir with nonsense");
    return LostStatus();
}

SftpStatus SftpClient::ReadFile(const std::string& path, size_t limit, std::string* bytes) {
    bytes->clear();
    std::string handle;
    SftpStatus s = Open(path, kOpenRead, Attributes{}, &handle);
    while (s) {
        uint32_t id;
        PacketWriter w = Request(kRead, &id);
        w.String(handle).U64(bytes->size()).U32(kWriteChunk);
        Queue(w, id);
        PacketReader r{""};
        uint8_t type;
        if (!Reply(id, &r, &type)) return LostStatus();
        if (type == kData) {
            std::string data = r.String();
            if (!r.ok() || data.empty()) {
                Lose("the server answered read with nonsense");
                return LostStatus();
            }
            *bytes += data;
            if (bytes->size() > limit) s = SftpStatus{false, kFailure, false, "read " + path + ": larger than expected"};
            continue;
        }
        if (type != kStatus) {
            Lose("the server answered read with nonsense");
            return LostStatus();
        }
        const uint32_t code = r.U32();
        if (code == kEof) break;
        s = Refused(code, "read " + path);
    }
    if (!handle.empty()) {
        SftpStatus closed = Close(handle);
        if (s) s = closed;
    }
    return s;
}

SftpStatus SftpClient::FreeBytes(const std::string& path, uint64_t* bytes) {
    if (!up_) return LostStatus();
    if (!HasExtension("statvfs@openssh.com")) return SftpStatus{false, kOpUnsupported, false, "no statvfs"};
    uint32_t id;
    PacketWriter w = Request(kExtended, &id);
    w.String("statvfs@openssh.com").String(path);
    Queue(w, id);
    PacketReader r{""};
    uint8_t type;
    if (!Reply(id, &r, &type)) return LostStatus();
    if (type == kExtendedReply) {
        r.U64();  // bsize
        uint64_t frsize = r.U64();
        r.U64();  // blocks
        r.U64();  // bfree
        uint64_t bavail = r.U64();
        if (r.ok()) {
            *bytes = bavail * frsize;
            return SftpStatus{};
        }
    } else if (type == kStatus) {
        return Refused(r.U32(), "statvfs");
    }
    Lose("the server answered statvfs with nonsense");
    return LostStatus();
}

}  // namespace platform::sftp

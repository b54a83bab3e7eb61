#pragma once
// An SFTP version 3 session over the user's own `ssh -s sftp`. Calls wait
// for their answer; requests are numbered and each reply is matched to its
// request, so writes can be many in flight. The end of the connection
// (ssh ended, a protocol fault, no answer in time, abandoned) is one event:
// every call after it fails at once, and a new client is made to go on.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sftp/sftp_packet.h"
#include "platform/sftp/ssh_child.h"
#include "platform/sftp/ssh_command.h"
#include "platform/sftp/ssh_stderr.h"

namespace platform::sftp {

class AskpassServer;

struct SftpStatus {
    bool ok = true;
    uint32_t code = kOk;  // the server's status code when it answered
    bool lost = false;    // the connection is gone; `failure` says why when ssh did
    std::string text;     // in words, when not ok
    explicit operator bool() const { return ok; }
};

struct SftpLimits {
    int connectSeconds = 10;  // to a running session, password and all: this plus quietSeconds
    int quietSeconds = 20;    // an answer outstanding this long ends the connection
};

class SftpClient {
public:
    SftpClient();
    ~SftpClient();
    SftpClient(const SftpClient&) = delete;
    SftpClient& operator=(const SftpClient&) = delete;

    // Starts ssh and exchanges versions. `password` empty: none is offered.
    SftpStatus Connect(const SshTarget& target, const std::string& accountSshFolder,
                       const std::vector<std::string>& environ, const std::string& password,
                       const SftpLimits& limits);
    // Set by the caller for the calls that follow; when it turns true the
    // call in progress fails and the connection ends.
    void SetAbandon(const std::atomic<bool>* abandon) { abandon_ = abandon; }
    // The calls in progress after `deadline` fail and end the connection.
    void SetDeadline(std::chrono::steady_clock::time_point deadline, int seconds) {
        deadline_ = deadline;
        deadlineSeconds_ = seconds;
    }
    // True while the session is up; notices a dead ssh without waiting.
    bool Alive();

    // An extension of the server's version reply, e.g. "posix-rename@openssh.com".
    bool HasExtension(const std::string& name) const { return extensions_.count(name) != 0; }

    SftpStatus Open(const std::string& path, uint32_t flags, const Attributes& attrs, std::string* handle);
    SftpStatus Write(const std::string& handle, const std::string& bytes);  // from offset 0, pipelined
    SftpStatus Close(const std::string& handle);
    SftpStatus Fsync(const std::string& handle);  // fsync@openssh.com
    SftpStatus Stat(const std::string& path, Attributes* attrs);
    SftpStatus Remove(const std::string& path);
    SftpStatus Mkdir(const std::string& path);
    SftpStatus Rmdir(const std::string& path);  // an empty folder only
    SftpStatus Rename(const std::string& from, const std::string& to);       // fails over an existing target
    SftpStatus PosixRename(const std::string& from, const std::string& to);  // replaces it in one step
    SftpStatus OpenDir(const std::string& path, std::string* handle);
    // The next names of the folder; `end` once there are no more. Those
    // that are folders go to `folders` too, when given.
    SftpStatus ReadDir(const std::string& handle, std::vector<std::string>* names, bool* end,
                       std::vector<std::string>* folders = nullptr);
    // A whole file, up to `limit` bytes (more fails).
    SftpStatus ReadFile(const std::string& path, size_t limit, std::string* bytes);
    // statvfs@openssh.com: the bytes an unprivileged user may still write there.
    SftpStatus FreeBytes(const std::string& path, uint64_t* bytes);

    // What ssh said; for a connection that ended, why.
    const SshStderr& sshSaid() const { return said_; }
    int sshExitStatus() const { return exitStatus_; }

private:
    uint32_t Queue(PacketWriter& packet, uint32_t id);
    PacketWriter Request(uint8_t type, uint32_t* id);
    // Waits for the reply to `id`; false when the connection ended.
    bool Await(uint32_t id, std::string* reply);
    // The same, read as far as the reply's type (the id is matched already).
    bool Reply(uint32_t id, PacketReader* reader, uint8_t* type);
    SftpStatus StatusReply(uint32_t id, const std::string& what);
    SftpStatus HandleReply(uint32_t id, std::string* handle, const std::string& what);
    // One round of reading, writing and serving the askpass socket; false
    // once the connection has ended.
    bool Pump(int timeoutMs);
    void Dispatch(const std::string& body);
    void Lose(const std::string& why);
    SftpStatus LostStatus() const;
    SftpStatus Extended(const char* name, const std::vector<std::string>& arguments, const std::string& what);
    void ReadStderr();

    SshChild child_;
    SshStderr said_;
    std::unique_ptr<AskpassServer> askpass_;
    const std::atomic<bool>* abandon_ = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    int deadlineSeconds_ = 0;
    SftpLimits limits_;
    bool up_ = false;      // versions exchanged, not lost
    bool versioned_ = false;
    uint32_t version_ = 0;
    bool stderrOpen_ = true;
    std::chrono::steady_clock::time_point lastHeard_;
    bool lost_ = false;
    std::string lostWhy_;
    int exitStatus_ = -1;
    std::map<std::string, std::string> extensions_;
    std::string in_, out_;
    uint32_t nextId_ = 1;
    std::map<uint32_t, bool> pending_;         // sent, no reply yet
    std::map<uint32_t, std::string> replies_;  // arrived, not yet taken
};

// Why a connection ended when ssh ended it (its own words say more).
constexpr const char* kSshEnded = "ssh ended";

// SFTP's status codes in words.
std::string StatusWords(uint32_t code);

}  // namespace platform::sftp

#pragma once
// What ssh says on its standard error, read as it comes: its own words are
// kept (the last few lines), its debug lines only for the facts they give,
// so a connection that runs for months keeps a few kilobytes.
#include <deque>
#include <string>

namespace platform::sftp {

struct SshFailure {
    enum class Kind { Unsaid, Connect, Authentication, HostKeyUnknown, HostKeyChanged, NoSftp, Other };
    Kind kind = Kind::Unsaid;
    std::string reason;  // ssh's own line that says it, when there is one
};

class SshStderr {
public:
    void Feed(const char* data, size_t size);
    // Why ssh ended, from what it said.
    SshFailure Failure() const;
    // The key the server showed: "ssh-ed25519" and "SHA256:...".
    const std::string& hostKeyType() const { return keyType_; }
    const std::string& hostKeyFingerprint() const { return fingerprint_; }
    // Where ssh connected, as its config resolved the name it was given (an
    // alias's HostName and Port): what ssh-keyscan must be told.
    const std::string& connectedHost() const { return connectedHost_; }
    int connectedPort() const { return connectedPort_; }
    // The name ssh looks the key up by in known_hosts ("[127.0.0.1]:2222"),
    // from its refusal.
    std::string KnownHostsName() const;
    // ssh's own lines, one per line, oldest first.
    std::string Said() const;

private:
    void Line(const std::string& line);
    std::string partial_;
    std::deque<std::string> said_;
    std::string keyType_, fingerprint_;
    std::string connectedHost_;
    int connectedPort_ = 0;
};

}  // namespace platform::sftp

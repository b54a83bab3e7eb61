#pragma once
// A password from the keyring reaches ssh through SSH_ASKPASS, never on a
// command line or in an environment: ssh runs our own program as askpass,
// which asks us back through a socket in a folder only we can open, and
// prints the answer to ssh. ssh's environment holds the socket's path only.
#include <string>

namespace platform::sftp {

class AskpassServer {
public:
    // `password` is answered to at most one password prompt; other prompts
    // (a key's passphrase, a confirmation) are refused.
    explicit AskpassServer(std::string password);
    ~AskpassServer();
    AskpassServer(const AskpassServer&) = delete;
    AskpassServer& operator=(const AskpassServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    const std::string& socketPath() const { return socketPath_; }
    int fd() const { return listener_; }  // readable: call Serve()
    void Serve();
    // The prompts that were refused, for the error text.
    const std::string& refused() const { return refused_; }

private:
    std::string password_;
    std::string folder_, socketPath_;
    int listener_ = -1;
    int answers_ = 1;
    std::string refused_;
};

// The askpass side, run by main() when kAskpassSocketVariable is set:
// `prompt` is ssh's question. Returns the exit status.
int AskpassMain(const char* socketPath, const char* prompt);

}  // namespace platform::sftp

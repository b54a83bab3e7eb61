#pragma once
// The command line and environment of the user's own `ssh` speaking SFTP
// on its standard input and output: no shell, no terminal, no forwarding,
// nothing asked of a person; the user's configuration decides the rest.
#include <string>
#include <vector>

namespace platform::sftp {

struct SshTarget {
    std::string host;           // a name, a config alias or an address (no brackets)
    int port = 0;               // 0: what the user's config says, else 22
    std::string user;           // empty: what the user's config says
    // The .ssh folder to use, when it is not the account's own (a HOME that
    // differs from the password database's): its config, known_hosts and
    // default keys are named to ssh, which would not look there.
    std::string sshFolder;
    int connectSeconds = 10;
    int aliveSeconds = 15;      // a keep-alive this often; three missed end the connection
    // A password is answered by `askpassProgram`, which asks us back
    // through the socket at `askpassSocket`.
    std::string askpassProgram;
    std::string askpassSocket;
};

struct SshCommand {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // "NAME=value", the whole environment
};

// `accountSshFolder`: the account's own ~/.ssh; `environ`: ours, passed on
// without SSH_ASKPASS settings of its own.
SshCommand BuildSshCommand(const SshTarget& target, const std::string& accountSshFolder,
                           const std::vector<std::string>& environ);

// The environment variable that tells our own program it runs as askpass.
constexpr const char* kAskpassSocketVariable = "QUORVANE_ASKPASS_SOCKET";

}  // namespace platform::sftp

#include "platform/sftp/ssh_command.h"

#include <sys/stat.h>

namespace platform::sftp {

namespace {

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ssh splits some option values at spaces unless they are quoted.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

constexpr const char* kSystemConfig = "/etc/ssh/ssh_config";

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

SshCommand BuildSshCommand(const SshTarget& t, const std::string& accountSshFolder,
                           const std::vector<std::string>& environ) {
    SshCommand c;
    const bool password = !t.askpassProgram.empty() && !t.askpassSocket.empty();
    c.argv = {"ssh",
              "-x", "-a", "-T", "-e", "none",
              // A Host block's settings that would take the session
              // elsewhere: no forwardings, tunnels or commands of its own,
              // not in the background, reading our socket.
              "-o", "ClearAllForwardings=yes",
              "-o", "Tunnel=no",
              "-o", "PermitLocalCommand=no",
              "-o", "RemoteCommand=none",
              "-o", "ForkAfterAuthentication=no",
              "-o", "StdinNull=no",
              // An unknown or changed host key is refused, whatever the
              // config says: nobody is there to confirm one.
              "-o", "StrictHostKeyChecking=yes",
              "-o", "ConnectTimeout=" + std::to_string(t.connectSeconds),
              "-o", "ServerAliveInterval=" + std::to_string(t.aliveSeconds),
              "-o", "ServerAliveCountMax=3",
              // The server's key and fingerprint come in debug lines, which
              // is how a refused key is described.
              "-o", "LogLevel=DEBUG1"};
    if (password) {
        // Prompts go to askpass, and only one password try per connection.
        c.argv.insert(c.argv.end(), {"-o", "BatchMode=no", "-o", "NumberOfPasswordPrompts=1"});
    } else {
        c.argv.insert(c.argv.end(), {"-o", "BatchMode=yes"});
    }
    if (!t.sshFolder.empty() && t.sshFolder != accountSshFolder) {
        // ssh would read the account's own ~/.ssh/config. Without one in
        // this HOME, the system's stays in force as it would for a plain ssh
        // (-F none would drop it too).
        const std::string config = t.sshFolder + "/config";
        const std::string used = IsFile(config) ? config : IsFile(kSystemConfig) ? kSystemConfig : "none";
        c.argv.insert(c.argv.end(), {"-F", used});
        c.argv.insert(c.argv.end(), {"-o", "UserKnownHostsFile=" + Quoted(t.sshFolder + "/known_hosts") + " " +
                                               Quoted(t.sshFolder + "/known_hosts2")});
        for (const char* name : {"id_rsa", "id_ecdsa", "id_ecdsa_sk", "id_ed25519", "id_ed25519_sk"}) {
            const std::string key = t.sshFolder + "/" + name;
            if (IsFile(key)) c.argv.insert(c.argv.end(), {"-i", key});
        }
    }
    if (t.port > 0) c.argv.insert(c.argv.end(), {"-p", std::to_string(t.port)});
    if (!t.user.empty()) c.argv.insert(c.argv.end(), {"-l", t.user});
    // "--": a host that starts with "-" is a host, never an option.
    c.argv.insert(c.argv.end(), {"-s", "--", t.host, "sftp"});

    for (const std::string& v : environ) {
        if (StartsWith(v, "SSH_ASKPASS=") || StartsWith(v, "SSH_ASKPASS_REQUIRE=") ||
            StartsWith(v, std::string(kAskpassSocketVariable) + "="))
            continue;
        c.env.push_back(v);
    }
    if (password) {
        c.env.push_back("SSH_ASKPASS=" + t.askpassProgram);
        c.env.push_back("SSH_ASKPASS_REQUIRE=force");
        c.env.push_back(std::string(kAskpassSocketVariable) + "=" + t.askpassSocket);
    }
    return c;
}

}  // namespace platform::sftp

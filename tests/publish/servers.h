#pragma once
// Real file servers on 127.0.0.1 for the upload tests, each in a folder of
// its own, started by the test and stopped by its process id.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/transfer.h"

namespace publishtest {

// The program's own transfers: sftp:// through ssh (a password answered by
// the built program as its askpass), the other schemes through libcurl.
std::unique_ptr<platform::Transfer> ProgramTransfer();
// The built program, which answers ssh's password prompt; empty when the
// build has none.
std::string AskpassProgram();

int FreePort();
// Runs `command` through the shell; its exit status.
int Shell(const std::string& command);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// A child in a process group of its own, output to `log`.
class Server {
public:
    Server() = default;
    ~Server() { Stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Ready once `port` takes connections, or once `ready` says so.
    bool Start(const std::vector<std::string>& argv, const std::string& log, int port);
    bool Start(const std::vector<std::string>& argv, const std::string& log, const std::function<bool()>& ready);
    void Stop();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A private OpenSSH server with its own host key; the test user's key and
// known_hosts live in `home`/.ssh.
struct SshServer {
    std::string root;  // its folder
    std::string home;  // HOME for the uploading side
    int port = 0;
    // Set before Start: what serves SFTP, and lines added to the config
    // (a Match block goes last).
    std::string subsystem = "internal-sftp";
    std::string extraConfig;
    // Runs sshd's command line (e.g. in a namespace of its own); empty: none.
    std::vector<std::string> launcher;
    Server process;
    // `atPort` 0: a free port.
    bool Start(const std::string& folder, int atPort = 0);
    bool Run();  // again, after process.Stop()
    std::string HostKeyLine() const;  // "[127.0.0.1]:PORT ssh-ed25519 ..."
    std::string Fingerprint() const;  // "SHA256:..."
    std::string Url(const std::string& remoteFolder) const;
};

// A test CA and a certificate for 127.0.0.1 signed by it.
struct TestCa {
    std::string caFile, certFile, keyFile;
    bool Make(const std::string& folder);
};

// nginx with WebDAV (PUT, DELETE, MOVE) over HTTPS; GET serves the folder.
struct DavServer {
    std::string root, served;  // served: the folder the DAV URL maps to
    std::string user, password;  // set before Start: basic authentication
    bool listing = false;        // set before Start: PROPFIND too (nginx's dav-ext module)
    int port = 0;
    TestCa ca;
    Server process;
    // `servedFolder` empty: root/www.
    bool Start(const std::string& folder, const std::string& servedFolder = "");
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port) + "/dav/"; }
};

// vsftpd, anonymous uploads into www/; with `tls` TLS is required, without
// it the server has none; `implicit`: TLS from the first byte (ftps://).
struct FtpServer {
    std::string root, www;
    int port = 0;
    bool implicit = false;
    TestCa ca;
    Server process;
    bool Start(const std::string& folder, bool tls);
    std::string Url() const {
        return std::string(implicit ? "ftps" : "ftp") + "://anonymous@127.0.0.1:" + std::to_string(port) + "/www/";
    }
};

// An S3-compatible store that checks Signature 4 (the npm package
// @20minutes/s3rver, run by tests/publish/s3_server.js), bucket "cam".
struct S3Server {
    std::string root;
    int port = 0;
    Server process;
    bool Start(const std::string& folder);
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }
};
constexpr const char* kS3Key = "S3RVER";
constexpr const char* kS3Secret = "S3RVER";

// Accepts connections and never says a word.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> accepted_;
    std::thread thread_;
};

// A private session bus with an unlocked GNOME keyring on it, for the
// process's own libsecret calls (it sets DBUS_SESSION_BUS_ADDRESS).
struct KeyringSession {
    std::string root;
    Server bus, keyring;
    bool Start(const std::string& folder);
};

// GET of a URL with libcurl, TLS checked against `caFile`; false on any error.
bool HttpGet(const std::string& url, const std::string& caFile, std::string* body, long* status = nullptr);

// A file on this machine, read whole; false when it is not there. Opened
// once: one replaced or removed meanwhile still reads as the version
// opened, and one gone before the open is missing, not an empty copy.
bool ReadLocal(const std::string& path, std::string* bytes);

}  // namespace publishtest

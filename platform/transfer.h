#pragma once
// One request to a file server: an upload of bytes, or a command with no
// body (a WebDAV MOVE or DELETE, SFTP or FTP commands). The backend keeps
// its connection between requests.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// How the server proves who it is and how we prove who we are.
struct TransferSecurity {
    std::string user;
    std::string password;      // empty: none, or from the netrc file when useNetrc
    bool useNetrc = false;
    std::string netrcFile;
    std::string sshKeyFile;    // private key; its public half is derived
    bool sshAgent = false;
    std::string knownHostsFile;
    std::string awsSigV4;      // "aws:amz:REGION:s3"; user and password are the keys
    std::string caFile;        // an extra CA besides the system's store
    bool requireTls = false;   // FTP: AUTH TLS for the control and data connections
    bool tls12Max = false;     // no TLS 1.3
};

struct TransferLimits {
    long connectSeconds = 10;
    long lowSpeedBytes = 1024;  // per second ...
    long lowSpeedSeconds = 20;  // ... for this long, and the transfer is abandoned
    // The whole request, however fast the server trickles: 0 for no limit.
    long totalSeconds = 60;
};

struct TransferRequest {
    std::string url;
    bool upload = false;        // send `body`; otherwise no body
    std::string body;
    std::string method;         // HTTP: a custom method ("MOVE"); empty: PUT or none
    std::vector<std::string> headers;
    std::vector<std::string> quote;      // SFTP/FTP commands before the transfer
    std::vector<std::string> postQuote;  // ... and after it
    bool createFolders = false;
    // Read the server's whole answer into `response` (listings, a GET);
    // otherwise only its start is kept, for an error's text.
    bool wholeAnswer = false;
    TransferSecurity security;
    TransferLimits limits;
};

struct TransferResult {
    bool ok = false;
    std::string error;  // what went wrong, in words; empty when ok
    long status = 0;    // HTTP status or FTP reply code
    uint64_t bytesSent = 0;
    double seconds = 0;
    std::string response;  // the start of the server's answer, for its error text
    // SFTP: the host key that was refused, when it was the cause.
    enum class HostKey { Fine, Unknown, Changed } hostKey = HostKey::Fine;
    std::string hostKeyType;         // "ssh-ed25519", ...
    std::string hostKeyFingerprint;  // "SHA256:" and the unpadded base64 of its hash
    bool tlsRefused = false;         // TLS was required and the server has none
};

class Transfer {
public:
    virtual ~Transfer() = default;
    // Runs one request. Setting `abandon` from another thread ends it soon
    // with a failure.
    virtual TransferResult Perform(const TransferRequest& request, const std::atomic<bool>& abandon) = 0;
};

}  // namespace platform

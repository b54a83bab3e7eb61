#pragma once
// One request to a file server: an upload of bytes, or a command with no
// body (a WebDAV MOVE or DELETE, SFTP or FTP commands). The backend keeps
// its connection between requests.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How the server proves who it is and how we prove who we are.
struct TransferSecurity {
    std::string user;
    std::string password;      // empty: none, or from the netrc file when useNetrc
    bool useNetrc = false;
    std::string netrcFile;
    // SFTP: the .ssh folder whose config, keys and known_hosts apply (ssh
    // itself looks only in the account's home); `password` is offered
    // through askpass when the server asks for one.
    std::string sshFolder;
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
    // SFTP: once whole, the uploaded file takes this name in its folder,
    // replacing the old file in one step where the server can.
    std::string replaces;
    bool remove = false;  // SFTP: remove the file at the URL
    bool removeFolder = false;  // SFTP: remove the folder at the URL, which must be empty
    bool list = false;    // SFTP: the names in the folder at the URL, into TransferResult::names
    // SFTP with neither: with wholeAnswer the file at the URL is read into `response`.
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
    // Where the key was met, as ssh resolved the address (a config alias's
    // HostName and Port), and the name known_hosts holds it under; empty
    // and 0 when not known.
    std::string hostKeyHost;
    int hostKeyPort = 0;
    std::string hostKeyName;
    bool tlsRefused = false;         // TLS was required and the server has none
    std::vector<std::string> names;    // a listed folder's entries, without "." and ".."
    std::vector<std::string> folders;  // ... those of them that are folders
};

// A folder listing is given up past this many names, or this many bytes of
// them: a server that answers without end must not fill the memory.
constexpr size_t kListingNames = 100000;
constexpr size_t kListingBytes = 16 << 20;
inline bool ListingTooLong(size_t names, size_t bytes) { return names > kListingNames || bytes > kListingBytes; }
inline std::string ListingTooLongText() {
    return "the folder's listing holds more than 100,000 names or 16 MB of them; it was not read further";
}

class Transfer {
public:
    virtual ~Transfer() = default;
    // Runs one request. Setting `abandon` from another thread ends it soon
    // with a failure.
    virtual TransferResult Perform(const TransferRequest& request, const std::atomic<bool>& abandon) = 0;
};

// sftp:// requests go to one backend, the other schemes to another.
class TransferByScheme : public Transfer {
public:
    TransferByScheme(std::unique_ptr<Transfer> sftp, std::unique_ptr<Transfer> others)
        : sftp_(std::move(sftp)), others_(std::move(others)) {}
    TransferResult Perform(const TransferRequest& request, const std::atomic<bool>& abandon) override {
        const bool sftp = request.url.compare(0, 7, "sftp://") == 0;
        return (sftp ? sftp_ : others_)->Perform(request, abandon);
    }

private:
    std::unique_ptr<Transfer> sftp_, others_;
};

}  // namespace platform

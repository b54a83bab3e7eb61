#include "platform/sftp/sftp_transfer.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "process/log.h"
#include "text/path_parts.h"
#include "text/percent_encoding.h"

extern char** environ;

namespace platform::sftp {

namespace {

std::string AccountSshFolder() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? std::string(pw->pw_dir) + "/.ssh" : "";
}

std::vector<std::string> OurEnvironment() {
    std::vector<std::string> env;
    for (char** v = environ; v && *v; ++v) env.push_back(*v);
    return env;
}

std::string KeyTypeName(const std::string& sshType) { return sshType.empty() ? "unknown" : sshType; }

}  // namespace

bool ParseSftpUrl(const std::string& url, std::string* user, std::string* host, int* port, std::string* path) {
    const std::string scheme = "sftp://";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string rawPath = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t at = authority.rfind('@');
    user->clear();
    if (at != std::string::npos) {
        std::string info = authority.substr(0, at);
        *user = PercentDecoded(info.substr(0, info.find(':')));
        authority = authority.substr(at + 1);
    }
    *port = 0;
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        *host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
        }
    } else {
        size_t colon = authority.find(':');
        *host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (host->empty()) return false;
    if (!portText.empty()) {
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
        *port = std::atoi(portText.c_str());
        if (*port < 1 || *port > 65535) return false;
    }
    *path = PercentDecoded(rawPath);
    if (path->compare(0, 3, "/~/") == 0) *path = path->substr(3);
    return true;
}

struct SftpTransfer::Place {
    SshTarget target;
    std::string path;
    std::string password;
    std::string where;  // host and port as the messages say them
};

SftpTransfer::SftpTransfer(std::string askpassProgram) : askpassProgram_(std::move(askpassProgram)) {}
SftpTransfer::~SftpTransfer() = default;

TransferResult SftpTransfer::Perform(const TransferRequest& request, const std::atomic<bool>& abandon) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = request.limits.totalSeconds > 0 ? start + std::chrono::seconds(request.limits.totalSeconds)
                                                          : std::chrono::steady_clock::time_point::max();
    Place place;
    TransferResult result;
    if (!ParseSftpUrl(request.url, &place.target.user, &place.target.host, &place.target.port, &place.path)) {
        result.error = "not a valid sftp:// address";
        return result;
    }
    if (!request.quote.empty() || !request.postQuote.empty()) {
        result.error = "SFTP takes no commands here";
        return result;
    }
    if (!request.security.user.empty()) place.target.user = request.security.user;
    place.target.sshFolder = request.security.sshFolder;
    place.target.askpassProgram = askpassProgram_;
    place.target.aliveSeconds = 15;
    place.password = askpassProgram_.empty() ? "" : request.security.password;
    place.where = place.target.host + (place.target.port ? ":" + std::to_string(place.target.port) : "");

    const std::string key = place.target.user + "@" + place.target.host + ":" + std::to_string(place.target.port) +
                            "|" + place.target.sshFolder + "|" + place.password;
    bool retry = false;
    for (int round = 0; round < 2; ++round) {
        bool reused = client_ && clientKey_ == key && client_->Alive();
        if (!reused) {
            client_ = std::make_unique<SftpClient>();
            clientKey_ = key;
            SftpLimits limits;
            limits.connectSeconds = static_cast<int>(request.limits.connectSeconds);
            limits.quietSeconds = static_cast<int>(request.limits.lowSpeedSeconds);
            client_->SetAbandon(&abandon);
            client_->SetDeadline(deadline, static_cast<int>(request.limits.totalSeconds));
            SftpStatus up =
                client_->Connect(place.target, AccountSshFolder(), OurEnvironment(), place.password, limits);
            if (!up) {
                result = ConnectFailure(place, up);
                client_.reset();
                break;
            }
        }
        client_->SetAbandon(&abandon);
        client_->SetDeadline(deadline, static_cast<int>(request.limits.totalSeconds));
        result = Attempt(request, place, &retry);
        client_->SetAbandon(nullptr);
        client_->SetDeadline(std::chrono::steady_clock::time_point::max(), 0);
        // A session that died while idle is found out only by its next
        // request; that one goes again on a new session.
        if (!(retry && reused)) break;
    }
    if (client_ && !client_->Alive()) client_.reset();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

TransferResult SftpTransfer::ConnectFailure(const Place& place, const SftpStatus& up) {
    TransferResult r;
    // Given up on our side (abandoned, too slow): that is the reason.
    if (up.text != kSshEnded) {
        r.error = "cannot connect to " + place.where + ": " + up.text;
        return r;
    }
    const SshStderr& said = client_->sshSaid();
    SshFailure f = said.Failure();
    const std::string reason = f.reason.empty() ? std::string("ssh ended with nothing said") : f.reason;
    switch (f.kind) {
        case SshFailure::Kind::HostKeyUnknown:
        case SshFailure::Kind::HostKeyChanged:
            r.hostKey = f.kind == SshFailure::Kind::HostKeyChanged ? TransferResult::HostKey::Changed
                                                                   : TransferResult::HostKey::Unknown;
            r.hostKeyType = KeyTypeName(said.hostKeyType());
            r.hostKeyFingerprint = said.hostKeyFingerprint();
            r.hostKeyHost = said.connectedHost();
            r.hostKeyPort = said.connectedPort();
            r.hostKeyName = said.KnownHostsName();
            r.error = reason;
            break;
        case SshFailure::Kind::Authentication:
            r.error = "authentication failed at " + place.where + ": " + reason +
                      " (the key, the agent or the keyring's password was not accepted)";
            break;
        case SshFailure::Kind::Connect:
            r.error = "cannot connect to " + place.where + ": " + reason;
            break;
        case SshFailure::Kind::NoSftp:
            r.error = place.where + " offers no SFTP: " + reason;
            break;
        default:
            r.error = "ssh to " + place.where + " ended: " + reason;
            break;
    }
    return r;
}

std::string SftpTransfer::FailureWords(const SftpStatus& s, const std::string& folder, uint64_t needed) {
    if (s.lost) {
        SshFailure f = client_->sshSaid().Failure();
        return "the connection was lost (" + s.text + (f.reason.empty() ? "" : ": " + f.reason) + ")";
    }
    if (s.code == kPermissionDenied) return "permission denied on the server: " + s.text.substr(0, s.text.rfind(": "));
    if (s.code == kFailure) {
        // OpenSSH says only "failure" for a full disk; its free space tells.
        uint64_t free = 0;
        if (client_->FreeBytes(folder.empty() ? "." : folder, &free) && free < needed + 65536)
            return "the server's disk is full (" + std::to_string(free) + " bytes free): " + s.text;
    }
    return s.text;
}

TransferResult SftpTransfer::Attempt(const TransferRequest& request, const Place& place, bool* retry) {
    TransferResult r;
    *retry = false;
    SftpClient& c = *client_;
    SftpStatus s;
    if (request.list) {
        std::string handle;
        s = c.OpenDir(place.path.empty() ? "." : place.path, &handle);
        size_t bytes = 0, counted = 0;
        bool tooLong = false;
        for (bool end = false; s && !end && !tooLong;) {
            s = c.ReadDir(handle, &r.names, &end, &r.folders);
            for (; counted < r.names.size(); ++counted) bytes += r.names[counted].size();
            tooLong = ListingTooLong(r.names.size(), bytes);
        }
        if (!handle.empty()) {
            SftpStatus closed = c.Close(handle);
            if (s) s = closed;
        }
        if (tooLong) {
            r.names.clear();
            r.folders.clear();
            r.error = ListingTooLongText();
            return r;
        }
    } else if (request.removeFolder) {
        s = c.Rmdir(place.path);
    } else if (request.remove) {
        s = c.Remove(place.path);
    } else if (request.wholeAnswer) {
        s = c.ReadFile(place.path, 16 << 20, &r.response);
    } else if (request.upload) {
        return Upload(request, place, retry);
    }
    if (!s) {
        *retry = s.lost;
        r.error = FailureWords(s, FolderWithSlash(place.path), 0);
        return r;
    }
    r.ok = true;
    return r;
}

TransferResult SftpTransfer::Upload(const TransferRequest& request, const Place& place, bool* retry) {
    TransferResult r;
    SftpClient& c = *client_;
    const std::string folder = FolderWithSlash(place.path);
    std::string handle;
    Attributes none;
    const uint32_t flags = kOpenWrite | kOpenCreate | kOpenTruncate;
    SftpStatus s = c.Open(place.path, flags, none, &handle);
    if (!s && s.code == kNoSuchFile && request.createFolders) {
        // Each folder from the top; those that are there fail harmlessly.
        for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
            c.Mkdir(folder.substr(0, slash));
        s = c.Open(place.path, flags, none, &handle);
    }
    if (s) {
        s = c.Write(handle, request.body);
        // The bytes are on the server's disk before the name points at them.
        if (s && c.HasExtension("fsync@openssh.com")) s = c.Fsync(handle);
        SftpStatus closed = c.Close(handle);
        if (s) s = closed;
    }
    if (s && !request.replaces.empty()) {
        const std::string target = folder + request.replaces;
        if (c.HasExtension("posix-rename@openssh.com")) {
            s = c.PosixRename(place.path, target);
        } else {
            if (toldNoPosixRename_.insert(place.where).second)
                LogLine("SFTP to " + place.where +
                        ": the server has no posix-rename@openssh.com, so each file is replaced by removing the "
                        "old one just before the rename; a reader may miss it for that moment");
            SftpStatus removed = c.Remove(target);
            s = removed || removed.code == kNoSuchFile ? c.Rename(place.path, target) : removed;
        }
    }
    if (!s) {
        *retry = s.lost;
        r.error = FailureWords(s, folder, request.body.size());
        // The half-written copy goes; the old file stays as it was.
        if (!s.lost) c.Remove(place.path);
        return r;
    }
    r.ok = true;
    r.bytesSent = request.body.size();
    return r;
}

}  // namespace platform::sftp

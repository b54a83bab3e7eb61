#include "platform/sftp/ssh_stderr.h"

#include <cstdlib>

namespace platform::sftp {

namespace {

constexpr size_t kLinesKept = 24;
constexpr size_t kLineKept = 512;

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

void SshStderr::Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\n') {
            Line(partial_);
            partial_.clear();
        } else if (c != '\r' && partial_.size() < kLineKept) {
            partial_ += c;
        }
    }
}

void SshStderr::Line(const std::string& line) {
    if (line.compare(0, 5, "debug") == 0) {
        const std::string mark = "Server host key: ";
        size_t at = line.find(mark);
        if (at != std::string::npos) {
            std::string rest = line.substr(at + mark.size());
            size_t space = rest.find(' ');
            keyType_ = rest.substr(0, space);
            fingerprint_ = space == std::string::npos ? "" : rest.substr(space + 1);
        }
        // "debug1: Connecting to 127.0.0.1 [127.0.0.1] port 2222."
        const std::string connecting = "Connecting to ";
        at = line.find(connecting);
        size_t open = line.find(" [", at);
        size_t port = line.rfind("] port ");
        if (at != std::string::npos && open != std::string::npos && port != std::string::npos && port > open) {
            connectedHost_ = line.substr(at + connecting.size(), open - at - connecting.size());
            connectedPort_ = std::atoi(line.c_str() + port + 7);
        }
        return;
    }
    // The banner of a changed key is all '@'.
    if (line.empty() || line.find_first_not_of('@') == std::string::npos) return;
    said_.push_back(line);
    if (said_.size() > kLinesKept) said_.pop_front();
}

std::string SshStderr::KnownHostsName() const {
    // "No ED25519 host key is known for NAME and you have requested strict
    // checking." and "Host key for NAME has changed and you have ...".
    static const struct {
        const char* before;
        const char* after;
    } forms[] = {{"host key is known for ", " and you have"}, {"Host key for ", " has changed"}};
    for (const std::string& line : said_) {
        for (const auto& f : forms) {
            size_t start = line.find(f.before);
            if (start == std::string::npos) continue;
            start += std::char_traits<char>::length(f.before);
            size_t end = line.find(f.after, start);
            if (end != std::string::npos && end > start) return line.substr(start, end - start);
        }
    }
    return "";
}

std::string SshStderr::Said() const {
    std::string text;
    for (const std::string& line : said_) text += line + "\n";
    return text;
}

SshFailure SshStderr::Failure() const {
    using Kind = SshFailure::Kind;
    SshFailure f;
    // The line that names the cause comes before the summing-up ones, so
    // the first match in order of these patterns wins.
    struct Pattern {
        const char* part;
        Kind kind;
    };
    static const Pattern patterns[] = {
        {"has changed and you have requested strict checking", Kind::HostKeyChanged},
        {"REMOTE HOST IDENTIFICATION HAS CHANGED", Kind::HostKeyChanged},
        {"host key is known for", Kind::HostKeyUnknown},
        {"Host key verification failed", Kind::HostKeyUnknown},
        {"Permission denied (", Kind::Authentication},
        {"Too many authentication failures", Kind::Authentication},
        {"subsystem request failed", Kind::NoSftp},
        {"Could not resolve hostname", Kind::Connect},
        {"connect to host", Kind::Connect},
        {"kex_exchange_identification", Kind::Connect},
        {"Connection closed by", Kind::Connect},
        {"Connection reset by", Kind::Connect},
        {"Connection timed out", Kind::Connect},
    };
    for (const Pattern& p : patterns) {
        for (const std::string& line : said_) {
            if (Has(line, p.part)) {
                f.kind = p.kind;
                f.reason = line;
                return f;
            }
        }
    }
    if (!said_.empty()) {
        f.kind = Kind::Other;
        f.reason = said_.back();
    }
    return f;
}

}  // namespace platform::sftp

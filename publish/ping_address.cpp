#include "publish/ping_address.h"

#include <cctype>
#include <cstdlib>

#include "text/percent_encoding.h"
#include "text/safe_line.h"

namespace publish {

namespace {

bool HasControlOrBlank(const std::string& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// "%0A", "%0d", "%00", "%7F": a control character a server would decode.
bool HasEncodedControl(const std::string& text) {
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '%' || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            continue;
        const long value = std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
        if (value < 0x20 || value == 0x7F) return true;
    }
    return false;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where the parts of an address begin.
struct Parts {
    size_t authority = 0;  // after "://"
    size_t path = 0;       // the "/" after the authority, or where the query or end is
    size_t query = 0;      // the "?", or the end
    size_t fragment = 0;   // the "#", or the end
};

Parts Split(const std::string& a) {
    Parts p;
    p.authority = a.find("://") + 3;
    p.fragment = a.find('#', p.authority);
    if (p.fragment == std::string::npos) p.fragment = a.size();
    p.query = a.find('?', p.authority);
    if (p.query == std::string::npos || p.query > p.fragment) p.query = p.fragment;
    p.path = a.find('/', p.authority);
    if (p.path == std::string::npos || p.path > p.query) p.path = p.query;
    return p;
}

bool IsHostName(const std::string& host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (size_t i = 1; i + 1 < host.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return false;
        return true;
    }
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c < 0x80) return false;
    return true;
}

// "host", "host:port", "[v6]:port" after any "user:password@".
bool IsServer(std::string authority) {
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    size_t colon = authority.rfind(':');
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        colon = close + 1 < authority.size() ? close + 1 : std::string::npos;
        if (colon != std::string::npos && authority[colon] != ':') return false;
    }
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        for (unsigned char c : digits)
            if (!std::isdigit(c)) return false;
        const long port = std::strtol(digits.c_str(), nullptr, 10);
        if (port < 1 || port > 65535) return false;
    }
    return IsHostName(authority.substr(0, colon));
}

CheckedPing Refused(const std::string& why) {
    CheckedPing c;
    c.error = "The ping address is refused: " + why;
    return c;
}

}  // namespace

CheckedPing CheckPingAddress(const std::string& a) {
    if (a.empty()) return Refused("it is empty.");
    if (a.size() > kLongestPingAddress)
        return Refused("it is longer than " + std::to_string(kLongestPingAddress) + " characters.");
    if (!platform::IsUtf8(a)) return Refused("it is not valid UTF-8 text; type it again.");
    if (HasControlOrBlank(a)) return Refused("it holds a blank, a line break or another control character.");
    const size_t schemeEnd = a.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : Lower(a.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http") return Refused("only https:// and http:// addresses can be pinged.");
    if (HasEncodedControl(a)) return Refused("it holds an encoded control character (%0A, %0D, %00...).");
    const Parts p = Split(a);
    if (!IsServer(a.substr(p.authority, p.path - p.authority)))
        return Refused("the server's name or port is not understood.");
    CheckedPing c;
    c.ok = true;
    return c;
}

std::string ShownPingAddress(const std::string& a) {
    if (CheckPingAddress(a).ok) {
        const Parts p = Split(a);
        std::string authority = a.substr(p.authority, p.path - p.authority);
        const size_t at = authority.rfind('@');
        const size_t colon = authority.find(':');
        if (at != std::string::npos && colon < at) authority.erase(colon, at - colon);
        return a.substr(0, p.authority) + authority + a.substr(p.path, p.fragment - p.path);
    }
    const size_t schemeEnd = a.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : Lower(a.substr(0, schemeEnd));
    return scheme == "https" || scheme == "http" ? scheme + "://…" : "the ping address";
}

std::string FailureAddress(const std::string& a, const std::string& reason) {
    const Parts p = Split(a);
    const std::string query = p.query < p.fragment ? a.substr(p.query + 1, p.fragment - p.query - 1) : "";
    const std::string msg = platform::PercentEncoded(platform::SafeLine(reason, kLongestPingReason));
    // Uptime Kuma: status=down and our msg in place of its own status and msg.
    std::string kept;
    bool status = false;
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        const std::string name = item.substr(0, item.find('='));
        std::string put = item;
        if (name == "status") {
            put = "status=down&msg=" + msg;
            status = true;
        } else if (name == "msg") {
            put.clear();
        }
        if (!put.empty()) kept += (kept.empty() ? "" : "&") + put;
        start = end + 1;
    }
    if (status) return a.substr(0, p.query) + "?" + kept;
    // healthchecks.io: "/fail" after the path, the query as it was.
    std::string path = a.substr(p.path, p.query - p.path);
    path += path.empty() || path.back() != '/' ? "/fail" : "fail";
    return a.substr(0, p.path) + path + (query.empty() ? "" : "?" + query);
}

}  // namespace publish

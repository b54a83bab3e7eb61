#include "publish/destination.h"

#include <cctype>
#include <cstdlib>

#include "text/percent_encoding.h"
#include "text/safe_line.h"

namespace publish {

using platform::IsUtf8;

namespace {

struct SchemeEntry {
    const char* name;
    Scheme scheme;
};

const SchemeEntry kSchemes[] = {
    {"sftp", Scheme::Sftp}, {"ftp", Scheme::Ftp},   {"ftps", Scheme::Ftps},
    {"https", Scheme::Https}, {"http", Scheme::Http}, {"s3", Scheme::S3},
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

ParsedDestination Fail(const std::string& error) {
    ParsedDestination parsed;
    parsed.error = error;
    return parsed;
}

}  // namespace

const char* SchemeName(Scheme scheme) {
    for (const SchemeEntry& e : kSchemes)
        if (e.scheme == scheme) return e.name;
    return "";
}

bool SchemeOf(const std::string& address, Scheme* scheme) {
    size_t end = address.find("://");
    if (end == std::string::npos) return false;
    std::string name = Lower(address.substr(0, end));
    for (const SchemeEntry& e : kSchemes) {
        if (name == e.name) {
            *scheme = e.scheme;
            return true;
        }
    }
    return false;
}

std::string WithoutPassword(const std::string& address) {
    size_t start = address.find("://");
    if (start == std::string::npos) return address;
    start += 3;
    size_t end = address.find('/', start);
    size_t at = address.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start) return address;
    size_t colon = address.find(':', start);
    if (colon == std::string::npos || colon > at) return address;
    return address.substr(0, colon) + address.substr(at);
}

namespace {

bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

// A host name (letters, digits, "-", ".", "_"; bytes of UTF-8 for a
// name in another script) or an IPv6 address in brackets.
bool IsHost(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        for (size_t i = 1; i + 1 < host.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return false;
        return true;
    }
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c < 0x80) return false;
    return true;
}

// "host", "[v6]", "host:port" or "[v6]:port". `problem` never quotes the
// text: it may be part of a password the user split with a "/".
bool ReadHostPort(const std::string& authority, std::string* host, int* port, std::string* problem) {
    size_t portColon = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) {
            *problem = "the server's address in brackets is not closed";
            return false;
        }
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                *problem = "the server's address is not understood";
                return false;
            }
            portColon = close + 1;
        }
    } else {
        portColon = authority.find(':');
    }
    *host = authority.substr(0, portColon);
    *port = 0;
    if (!IsHost(*host)) {
        *problem = "the server's name holds characters no server name has";
        return false;
    }
    if (portColon != std::string::npos) {
        // Digits only: strtol alone would take " +8080".
        std::string digits = authority.substr(portColon + 1);
        long value = IsDigits(digits) && digits.size() <= 5 ? std::strtol(digits.c_str(), nullptr, 10) : 0;
        if (value < 1 || value > 65535) {
            *problem = "the port is not a number from 1 to 65535";
            return false;
        }
        *port = static_cast<int>(value);
    }
    return true;
}

// The scheme as typed, when it is short and plain enough to quote.
bool QuotableScheme(const std::string& scheme) {
    if (scheme.empty() || scheme.size() > 12) return false;
    for (unsigned char c : scheme)
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

ParsedDestination ParseDestination(const std::string& text) {
    if (text.empty()) return Fail("No upload address is given.");
    // Checked before anything is taken from it: a line break would split a
    // request or a log line, and the keyring takes only UTF-8.
    if (!IsUtf8(text)) return Fail("The upload address is not valid UTF-8 text; type it again.");
    if (HasControl(text))
        return Fail("The upload address holds a line break, a tab or another control character; type it again.");
    size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return Fail("The upload address must start with sftp://, ftps://, ftp://, https://, http:// or s3://.");
    std::string schemeText = Lower(text.substr(0, schemeEnd));
    ParsedDestination parsed;
    Destination& d = parsed.destination;
    if (!SchemeOf(text, &d.scheme))
        return Fail("Uploads cannot use " + (QuotableScheme(schemeText) ? "\"" + schemeText + "://\"" : "that address") +
                    ": use sftp, ftps, ftp, https, http or s3.");

    size_t authorityStart = schemeEnd + 3;
    size_t pathStart = text.find('/', authorityStart);
    std::string authority = text.substr(authorityStart, pathStart - authorityStart);
    std::string path = pathStart == std::string::npos ? "/" : text.substr(pathStart);
    size_t at = authority.rfind('@');
    // An "@" after the first "/" may end a user name or password that holds
    // a "/": then what looks like the host may be part of the password.
    const bool hostKnown = at != std::string::npos || path.find('@') == std::string::npos;
    auto invalid = [&](const std::string& problem, const std::string& host) {
        std::string where = std::string(SchemeName(d.scheme)) + "://" + (hostKnown ? host : "");
        std::string text = "Not a valid address (" + where + "…): " + problem + ".";
        if (!hostKnown) text += " A \"/\" in a user name or password is written %2F, an \"@\" %40.";
        return Fail(text);
    };
    if (path.find_first_of("?#") != std::string::npos)
        return Fail("The upload address names a folder; it takes no \"?\" or \"#\" part.");

    if (at != std::string::npos) {
        std::string userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = userInfo.find(':');
        d.user = platform::PercentDecoded(userInfo.substr(0, colon));
        if (colon != std::string::npos) d.password = platform::PercentDecoded(userInfo.substr(colon + 1));
        if (HasControl(d.user) || HasControl(d.password))
            return Fail("The user name or password in the upload address holds a line break or another control "
                        "character.");
    }
    std::string problem;
    if (!ReadHostPort(authority, &d.host, &d.port, &problem)) return invalid(problem, IsHost(d.host) ? d.host : "");
    if (d.host.empty())
        return Fail(d.scheme == Scheme::S3 ? "The upload address names no bucket." : "The upload address names no server.");
    if (path.back() != '/') path += '/';
    // The folder reaches FTP and SFTP commands decoded.
    if (HasControl(platform::PercentDecoded(path)))
        return invalid("its folder holds a line break or another control character (%0A, %0D, %00...)", d.host);

    if (d.scheme == Scheme::S3) {
        if (!d.user.empty() || d.port) return Fail("An s3:// address is s3://bucket/prefix/: the keys come from the AWS settings.");
        d.bucket = d.host;
        d.host.clear();
        d.folder = path.size() > 1 ? path.substr(1) : "";
    } else {
        // SFTP without a user: the one the user's ssh config names, else the local login name.
        d.folder = path;
    }
    d.address = WithoutPassword(text);
    parsed.ok = true;
    return parsed;
}

std::string ShownAddress(const std::string& text) {
    ParsedDestination parsed = ParseDestination(text);
    if (parsed.ok) return parsed.destination.address;
    // Nothing of what the user typed: it may hold a password.
    Scheme scheme;
    return SchemeOf(text, &scheme) ? std::string(SchemeName(scheme)) + "://…" : "the upload address";
}

ParsedEndpoint ParseEndpoint(const std::string& text) {
    ParsedEndpoint parsed;
    if (text.empty()) {
        parsed.ok = true;
        return parsed;
    }
    const std::string refused = "The S3 endpoint is refused: ";
    if (!IsUtf8(text) || HasControl(text)) {
        parsed.error = refused + "it holds a line break or another control character.";
        return parsed;
    }
    size_t schemeEnd = text.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : Lower(text.substr(0, schemeEnd));
    size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t pathStart = text.find('/', authorityStart);
    std::string authority = text.substr(authorityStart, pathStart - authorityStart);
    std::string path = pathStart == std::string::npos ? "" : text.substr(pathStart);
    std::string host, problem;
    int port = 0;
    if (schemeEnd != std::string::npos && scheme != "https" && scheme != "http") {
        parsed.error = refused + "it must start with https:// (or http://).";
    } else if (authority.find('@') != std::string::npos) {
        parsed.error = refused + "it takes no user name or password; the keys come from the AWS settings.";
    } else if (!ReadHostPort(authority, &host, &port, &problem)) {
        parsed.error = refused + problem + ".";
    } else if (host.empty()) {
        parsed.error = refused + "it names no server.";
    } else if (path.find_first_of("?#") != std::string::npos || HasControl(platform::PercentDecoded(path))) {
        parsed.error = refused + "its path takes no \"?\", \"#\" or control character.";
    } else {
        // Without a scheme: TLS, but plain HTTP to a store on this machine.
        if (scheme.empty()) scheme = IsLoopback(host) ? "http" : "https";
        parsed.ok = true;
        parsed.url = scheme + "://" + authority + path;
    }
    return parsed;
}

bool IsLoopback(const std::string& host) {
    std::string h = Lower(host);
    return h == "localhost" || h == "[::1]" || h.compare(0, 4, "127.") == 0;
}

}  // namespace publish

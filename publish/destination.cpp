#include "publish/destination.h"

#include <cctype>
#include <cstdlib>

namespace publish {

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

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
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

ParsedDestination ParseDestination(const std::string& text) {
    size_t schemeEnd = text.find("://");
    if (text.empty()) return Fail("No upload address is given.");
    if (schemeEnd == std::string::npos)
        return Fail("The upload address must start with sftp://, ftps://, ftp://, https://, http:// or s3://.");
    std::string schemeText = Lower(text.substr(0, schemeEnd));
    ParsedDestination parsed;
    Destination& d = parsed.destination;
    if (!SchemeOf(text, &d.scheme)) return Fail("Uploads cannot use \"" + schemeText + "://\": use sftp, ftps, ftp, https, http or s3.");

    size_t authorityStart = schemeEnd + 3;
    size_t pathStart = text.find('/', authorityStart);
    std::string authority = text.substr(authorityStart, pathStart - authorityStart);
    std::string path = pathStart == std::string::npos ? "/" : text.substr(pathStart);
    if (path.find_first_of("?#") != std::string::npos)
        return Fail("The upload address names a folder; it takes no \"?\" or \"#\" part.");

    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = userInfo.find(':');
        d.user = PercentDecoded(userInfo.substr(0, colon));
        if (colon != std::string::npos) d.password = PercentDecoded(userInfo.substr(colon + 1));
    }
    // host, [v6], host:port, [v6]:port
    size_t portColon = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return Fail("The server's address in brackets is not closed.");
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return Fail("The server's address is not understood.");
            portColon = close + 1;
        }
    } else {
        portColon = authority.find(':');
    }
    d.host = authority.substr(0, portColon);
    if (portColon != std::string::npos) {
        std::string port = authority.substr(portColon + 1);
        char* end = nullptr;
        long value = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end || value < 1 || value > 65535)
            return Fail("The port \"" + port + "\" is not a number from 1 to 65535.");
        d.port = static_cast<int>(value);
    }
    if (d.host.empty())
        return Fail(d.scheme == Scheme::S3 ? "The upload address names no bucket." : "The upload address names no server.");
    if (path.back() != '/') path += '/';

    if (d.scheme == Scheme::S3) {
        if (!d.user.empty() || d.port) return Fail("An s3:// address is s3://bucket/prefix/: the keys come from the AWS settings.");
        d.bucket = d.host;
        d.host.clear();
        d.folder = path.size() > 1 ? path.substr(1) : "";
    } else {
        d.folder = path;
        if (d.user.empty() && d.scheme == Scheme::Sftp) return Fail("An sftp:// address needs a user name: sftp://user@host/folder/.");
    }
    d.address = WithoutPassword(text);
    parsed.ok = true;
    return parsed;
}

}  // namespace publish

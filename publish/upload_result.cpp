#include "publish/upload_result.h"

#include <cctype>

#include "text/safe_line.h"

namespace publish {

namespace {

// The <Message> of an S3 error document, if any.
std::string XmlMessage(const std::string& response) {
    size_t start = response.find("<Message>");
    size_t end = response.find("</Message>");
    if (start == std::string::npos || end == std::string::npos || end < start) return "";
    start += 9;
    // The server's own words: shown in the dialog too, so made one safe line.
    return platform::SafeLine(response.substr(start, end - start), 300);
}

// A name as a shell word: a plain one as it is, another in single quotes.
std::string ShellWord(const std::string& word) {
    bool plain = !word.empty();
    for (unsigned char c : word)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':') plain = false;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string HostKeyText(const Destination& d, const platform::TransferResult& r) {
    int port = d.port ? d.port : 22;
    std::string where = d.host + (port == 22 ? "" : ":" + std::to_string(port));
    // ssh-keyscan reads no ssh config: it is told the host and port ssh
    // itself resolved (an alias's HostName and Port), when ssh said them.
    const std::string scanHost = r.hostKeyHost.empty() ? d.host : r.hostKeyHost;
    const int scanPort = r.hostKeyHost.empty() || r.hostKeyPort <= 0 ? port : r.hostKeyPort;
    std::string type = r.hostKeyType.compare(0, 4, "ssh-") == 0 ? r.hostKeyType.substr(4) : r.hostKeyType;
    if (type.compare(0, 5, "ecdsa") == 0) type = "ecdsa";
    std::string add = "ssh-keyscan " + (scanPort == 22 ? "" : "-p " + std::to_string(scanPort) + " ") + "-t " + type +
                      " " + ShellWord(scanHost) + " >> ~/.ssh/known_hosts";
    std::string key = r.hostKeyType + " key " + r.hostKeyFingerprint;
    // ssh's own words, when it was ssh that refused.
    const std::string said = r.error.empty() ? "" : " (ssh: " + r.error + ")";
    if (r.hostKey == platform::TransferResult::HostKey::Changed) {
        std::string entry = !r.hostKeyName.empty() ? r.hostKeyName
                            : scanPort == 22  ? scanHost
                                              : "[" + scanHost + "]:" + std::to_string(scanPort);
        return "The host key of " + where + " is not the one in ~/.ssh/known_hosts: the server now shows the " +
               key + ". Refused" + said + ". Only if the server's key was really changed, remove the old one with " +
               "ssh-keygen -R " + ShellWord(entry) + " and add the new one with " + add;
    }
    return where + " is not in ~/.ssh/known_hosts; it shows the " + key + ". Refused" + said +
           ". If that is your server's key, add it with " + add;
}

}  // namespace

std::string FailureText(const Destination& d, const platform::TransferResult& r) {
    if (r.hostKey != platform::TransferResult::HostKey::Fine) return HostKeyText(d, r);
    if (r.tlsRefused)
        return "The server offers no TLS, so nothing was sent: the password would go in the clear. Use a server "
               "with FTPS, or sftp://.";
    std::string message = XmlMessage(r.response);
    if (!message.empty()) return r.error + ": " + message;
    switch (r.status) {
        case 401: return r.error + ": the login was refused; check the password (keyring or ~/.netrc)";
        case 403: return r.error + ": the server does not allow writing there";
        case 404: return r.error + ": the folder is not there";
        case 413: return r.error + ": the file is too large for the server";
        case 507: return r.error + ": the server's disk is full";
        default: return r.error;
    }
}

}  // namespace publish

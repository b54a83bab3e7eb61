#include "publish/upload_result.h"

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

std::string HostKeyText(const Destination& d, const platform::TransferResult& r) {
    int port = d.port ? d.port : 22;
    std::string where = d.host + (port == 22 ? "" : ":" + std::to_string(port));
    std::string type = r.hostKeyType.compare(0, 4, "ssh-") == 0 ? r.hostKeyType.substr(4) : r.hostKeyType;
    if (type.compare(0, 5, "ecdsa") == 0) type = "ecdsa";
    std::string add = "ssh-keyscan " + (port == 22 ? "" : "-p " + std::to_string(port) + " ") + "-t " + type + " " +
                      d.host + " >> ~/.ssh/known_hosts";
    std::string key = r.hostKeyType + " key " + r.hostKeyFingerprint;
    // ssh's own words, when it was ssh that refused.
    const std::string said = r.error.empty() ? "" : " (ssh: " + r.error + ")";
    if (r.hostKey == platform::TransferResult::HostKey::Changed) {
        std::string entry = port == 22 ? d.host : "[" + d.host + "]:" + std::to_string(port);
        return "The host key of " + where + " is not the one in ~/.ssh/known_hosts: the server now shows the " +
               key + ". Refused" + said + ". Only if the server's key was really changed, remove the old one with " +
               "ssh-keygen -R '" + entry + "' and add the new one with " + add;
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

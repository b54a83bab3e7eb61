#include "publish/upload_plan.h"

#include <openssl/evp.h>

#include <cctype>

#include "text/percent_encoding.h"
#include "publish/upload_check.h"

namespace publish {

using platform::TransferRequest;

std::string BodySha256(const std::string& body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Origin(const Destination& d) {
    std::string origin = std::string(SchemeName(d.scheme)) + "://" + d.host;
    if (d.port) origin += ":" + std::to_string(d.port);
    return origin;
}

std::string TemporaryName(const std::string& name) { return "." + name + ".upload"; }

TransferRequest Base(const Credentials& c, const std::string& url) {
    TransferRequest r;
    r.url = url;
    r.security = c.security;
    return r;
}

}  // namespace

std::string ContentTypeFor(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : Lower(name.substr(dot));
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".bmp") return "image/bmp";
    if (ext == ".html" || ext == ".htm") return "text/html";
    if (ext == ".json") return "application/json";
    return "text/plain";
}

std::string FileUrl(const Destination& d, const std::string& endpoint, const std::string& region,
                    const std::string& name) {
    if (d.scheme != Scheme::S3) return Origin(d) + d.folder + platform::PercentEncoded(name);
    std::string key = d.folder + platform::PercentEncoded(name);
    if (endpoint.empty()) return "https://" + d.bucket + ".s3." + region + ".amazonaws.com/" + key;
    // An S3-compatible store: path-style, so the bucket needs no DNS name.
    std::string base = endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + d.bucket + "/" + key;
}

std::vector<TransferRequest> PlanUpload(const Destination& d, const std::string& endpoint, const Credentials& c,
                                        const RemoteFile& file) {
    std::vector<TransferRequest> plan;
    // A line break would end a command early: no plan at all.
    if (!FileNameProblem(file.name).empty()) return plan;
    const std::string temporary = TemporaryName(file.writer.empty() ? file.name : file.name + "." + file.writer);
    TransferRequest put = Base(c, FileUrl(d, endpoint, c.region, d.scheme == Scheme::S3 ? file.name : temporary));
    put.upload = true;
    put.body = file.body;
    switch (d.scheme) {
        case Scheme::Sftp:
            put.createFolders = true;
            put.replaces = file.name;
            plan.push_back(put);
            break;
        case Scheme::Ftp:
        case Scheme::Ftps:
            put.createFolders = true;
            // Relative to the folder the transfer went to. The names are the
            // local files' own: never decoded, so "%0D%0A" stays text.
            put.postQuote = {"RNFR " + temporary, "RNTO " + file.name};
            plan.push_back(put);
            break;
        case Scheme::Https:
        case Scheme::Http: {
            put.headers = {"Content-Type: " + file.contentType, "Cache-Control: no-cache"};
            plan.push_back(put);
            TransferRequest move = Base(c, put.url);
            move.method = "MOVE";
            move.headers = {"Destination: " + FileUrl(d, endpoint, c.region, file.name), "Overwrite: T"};
            plan.push_back(move);
            break;
        }
        case Scheme::S3:
            put.headers = {"Content-Type: " + file.contentType, "Cache-Control: no-cache",
                           "x-amz-content-sha256: " + BodySha256(file.body)};
            if (!c.sessionToken.empty()) put.headers.push_back("x-amz-security-token: " + c.sessionToken);
            plan.push_back(put);
            break;
    }
    return plan;
}

std::vector<TransferRequest> PlanProbe(const Destination& d, const std::string& endpoint, const Credentials& c) {
    RemoteFile probe{kProbeName, "text/plain", "Quorvane upload test\n", ""};
    std::vector<TransferRequest> plan = PlanUpload(d, endpoint, c, probe);
    TransferRequest remove = Base(c, FileUrl(d, endpoint, c.region, kProbeName));
    switch (d.scheme) {
        case Scheme::Sftp:
            remove.remove = true;
            break;
        case Scheme::Ftp:
        case Scheme::Ftps:
            // The folder's URL: the command runs after the change into it.
            remove.url = FileUrl(d, endpoint, c.region, "");
            remove.postQuote = {std::string("DELE ") + kProbeName};
            break;
        case Scheme::S3:
            remove.headers = {std::string("x-amz-content-sha256: ") + kEmptyBodySha256};
            if (!c.sessionToken.empty()) remove.headers.push_back("x-amz-security-token: " + c.sessionToken);
            remove.method = "DELETE";
            break;
        default:
            remove.method = "DELETE";
            break;
    }
    plan.push_back(remove);
    return plan;
}

}  // namespace publish

#include "publish/fleet_listing.h"

#include <algorithm>
#include <cctype>

#include "publish/upload_plan.h"
#include "publish/upload_result.h"
#include "text/percent_encoding.h"

namespace publish {

namespace {

// The text of the XML entities a server may put in a name.
std::string XmlText(const std::string& text) {
    static const struct {
        const char* entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : kEntities) {
                if (text.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
                    out += e.c;
                    i += std::char_traits<char>::length(e.entity) - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i];
    }
    return out;
}

// The next element named `local` (any namespace prefix) from `from`: its
// content, and where it ends. False when there is none.
bool NextElement(const std::string& xml, const std::string& local, size_t from, std::string* content,
                 size_t* end) {
    for (size_t open = xml.find('<', from); open != std::string::npos; open = xml.find('<', open + 1)) {
        size_t close = xml.find('>', open);
        if (close == std::string::npos) return false;
        std::string tag = xml.substr(open + 1, close - open - 1);
        if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!') continue;
        std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        size_t colon = name.find(':');
        if ((colon == std::string::npos ? name : name.substr(colon + 1)) != local) continue;
        if (tag.back() == '/') {
            content->clear();
            *end = close + 1;
            return true;
        }
        const std::string closing = "</" + name + ">";
        size_t stop = xml.find(closing, close + 1);
        if (stop == std::string::npos) return false;
        *content = xml.substr(close + 1, stop - close - 1);
        *end = stop + closing.size();
        return true;
    }
    return false;
}

std::vector<std::string> AllElements(const std::string& xml, const std::string& local) {
    std::vector<std::string> found;
    std::string content;
    size_t end = 0;
    for (size_t at = 0; NextElement(xml, local, at, &content, &end); at = end) found.push_back(content);
    return found;
}

std::string Element(const std::string& xml, const std::string& local) {
    std::string content;
    size_t end = 0;
    return NextElement(xml, local, 0, &content, &end) ? content : "";
}

std::string LastSegment(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A store's listing is read up to this many pages of answers.
constexpr int kListingPages = 1000;

bool TooLong(std::vector<std::string>* names, std::string* error,
             const std::string& why = platform::ListingTooLongText()) {
    names->clear();
    *error = why;
    return false;
}


}  // namespace

S3ListPage ReadS3ListPage(const std::string& xml, const std::string& prefix) {
    S3ListPage page;
    if (xml.find("ListBucketResult") == std::string::npos) return page;
    page.ok = true;
    for (const std::string& common : AllElements(xml, "CommonPrefixes")) {
        std::string key = XmlText(Element(common, "Prefix"));
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        std::string name = LastSegment(key.substr(prefix.size()));
        if (!name.empty()) page.folders.push_back(name);
    }
    for (const std::string& contents : AllElements(xml, "Contents")) {
        std::string key = XmlText(Element(contents, "Key"));
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        std::string name = key.substr(prefix.size());
        if (name.find('/') == std::string::npos) page.files.push_back(name);
    }
    page.truncated = Element(xml, "IsTruncated") == "true";
    page.nextToken = XmlText(Element(xml, "NextContinuationToken"));
    return page;
}

std::vector<std::string> ReadDavFolders(const std::string& xml, const std::string& folderPath) {
    std::vector<std::string> folders;
    const std::string self = LastSegment(platform::PercentDecoded(folderPath));
    for (const std::string& response : AllElements(xml, "response")) {
        std::string collection, href;
        size_t end = 0;
        if (!NextElement(response, "collection", 0, &collection, &end)) continue;
        href = platform::PercentDecoded(XmlText(Element(response, "href")));
        // The folder itself comes first, as an absolute path or a full URL.
        size_t scheme = href.find("://");
        if (scheme != std::string::npos) href = href.substr(std::min(href.size(), href.find('/', scheme + 3)));
        std::string path = href;
        while (!path.empty() && path.back() == '/') path.pop_back();
        std::string folder = platform::PercentDecoded(folderPath);
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        if (path == folder) continue;
        std::string name = LastSegment(href);
        if (!name.empty() && name != self) folders.push_back(name);
    }
    return folders;
}

std::vector<std::string> ReadDavFiles(const std::string& xml, const std::string& folderPath) {
    std::vector<std::string> files;
    std::string folder = platform::PercentDecoded(folderPath);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    for (const std::string& response : AllElements(xml, "response")) {
        std::string collection;
        size_t end = 0;
        if (NextElement(response, "collection", 0, &collection, &end)) continue;
        std::string href = platform::PercentDecoded(XmlText(Element(response, "href")));
        size_t scheme = href.find("://");
        if (scheme != std::string::npos) href = href.substr(std::min(href.size(), href.find('/', scheme + 3)));
        if (href.empty() || href.back() == '/') continue;
        // Only what lies right in the folder.
        const size_t slash = href.rfind('/');
        if (slash == std::string::npos || href.substr(0, slash) != folder) continue;
        files.push_back(href.substr(slash + 1));
    }
    return files;
}

platform::TransferRequest S3ListRequest(const Destination& d, const std::string& endpoint, const Credentials& c,
                                        const std::string& token) {
    Destination bucket = d;
    bucket.folder.clear();
    platform::TransferRequest r;
    // The signature wants the parameters sorted and encoded this way.
    std::string query = "?";
    if (!token.empty()) query += "continuation-token=" + platform::PercentEncoded(token) + "&";
    query += "delimiter=%2F&list-type=2&prefix=" + platform::PercentEncoded(d.folder);
    r.url = FileUrl(bucket, endpoint, c.region, "");
    // Path style names the bucket as "/bucket": stores sign that, not "/bucket/".
    if (!endpoint.empty()) r.url.pop_back();
    r.url += query;
    r.security = c.security;
    r.wholeAnswer = true;
    r.headers = {std::string("x-amz-content-sha256: ") + kEmptyBodySha256};
    if (!c.sessionToken.empty()) r.headers.push_back("x-amz-security-token: " + c.sessionToken);
    return r;
}

platform::TransferRequest DavListRequest(const Destination& d, const Credentials& c) {
    platform::TransferRequest r;
    r.url = FileUrl(d, "", c.region, "");
    r.security = c.security;
    r.wholeAnswer = true;
    r.method = "PROPFIND";
    r.headers = {"Depth: 1", "Content-Type: application/xml"};
    r.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>\n";
    return r;
}

bool ListFolders(platform::Transfer& transfer, const Destination& d, const std::string& endpoint,
                 const Credentials& c, const std::atomic<bool>& abandon, std::vector<std::string>* names,
                 std::string* error) {
    return ListFolderEntries(transfer, d, endpoint, c, abandon, names, nullptr, error);
}

bool ListFolderEntries(platform::Transfer& transfer, const Destination& d, const std::string& endpoint,
                       const Credentials& c, const std::atomic<bool>& abandon, std::vector<std::string>* names,
                       std::vector<std::string>* files, std::string* error, bool* missing) {
    names->clear();
    if (missing) *missing = false;
    if (files) files->clear();
    switch (d.scheme) {
        case Scheme::S3: {
            std::string token;
            size_t bytes = 0;
            // One request per 1,000 names; a store that keeps answering
            // "truncated" is not followed for ever.
            for (int page = 0; page < kListingPages; ++page) {
                platform::TransferResult done = transfer.Perform(S3ListRequest(d, endpoint, c, token), abandon);
                if (!done.ok) {
                    *error = FailureText(d, done);
                    return false;
                }
                S3ListPage read = ReadS3ListPage(done.response, d.folder);
                if (!read.ok) {
                    *error = "the store's listing is not understood";
                    return false;
                }
                names->insert(names->end(), read.folders.begin(), read.folders.end());
                for (const std::string& name : read.folders) bytes += name.size();
                if (files) {
                    files->insert(files->end(), read.files.begin(), read.files.end());
                    for (const std::string& name : read.files) bytes += name.size();
                }
                if (platform::ListingTooLong(names->size() + (files ? files->size() : 0), bytes)) {
                    if (files) files->clear();
                    return TooLong(names, error);
                }
                if (!read.truncated || read.nextToken.empty()) return true;
                token = read.nextToken;
            }
            return TooLong(names, error, "the store's listing goes on past 1,000 pages; it was not read further");
        }
        case Scheme::Https:
        case Scheme::Http: {
            platform::TransferResult done = transfer.Perform(DavListRequest(d, c), abandon);
            if (!done.ok && missing) *missing = done.status == 404;
            if (!done.ok) {
                *error = FailureText(d, done);
                return false;
            }
            *names = ReadDavFolders(done.response, d.folder);
            if (files) *files = ReadDavFiles(done.response, d.folder);
            if (platform::ListingTooLong(names->size() + (files ? files->size() : 0), 0)) {
                if (files) files->clear();
                return TooLong(names, error);
            }
            return true;
        }
        case Scheme::Sftp: {
            platform::TransferRequest r;
            r.url = FileUrl(d, "", c.region, "");
            r.security = c.security;
            r.list = true;
            platform::TransferResult done = transfer.Perform(r, abandon);
            // The words our SFTP client gives the server's "no such file".
            if (!done.ok && missing) *missing = done.error.find("no such file or folder") != std::string::npos;
            if (!done.ok) {
                *error = FailureText(d, done);
                return false;
            }
            *names = done.folders;
            if (files)
                for (const std::string& name : done.names)
                    if (std::find(done.folders.begin(), done.folders.end(), name) == done.folders.end())
                        files->push_back(name);
            return true;
        }
        default:
            *error = std::string("folders cannot be listed over ") + SchemeName(d.scheme) + " yet";
            return false;
    }
}

}  // namespace publish

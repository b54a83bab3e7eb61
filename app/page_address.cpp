#include "app/page_address.h"

#include <cctype>

namespace app {

namespace {

// Percent-encodes all but the characters a path may hold as they are.
std::string Encoded(const std::string& path, bool keepSlash) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string PageAddress(const std::string& pagePath, const publish::UploadSettings& upload) {
    if (upload.on && !upload.url.empty() && !upload.publicUrl.empty()) {
        if (upload.publicUrl.back() != '/') return upload.publicUrl;
        size_t slash = pagePath.rfind('/');
        return upload.publicUrl + Encoded(slash == std::string::npos ? pagePath : pagePath.substr(slash + 1), false);
    }
    return "file://" + Encoded(pagePath, true);
}

}  // namespace app

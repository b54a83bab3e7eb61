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

std::string PageAddress(const std::string& pagePath, const publish::UploadSettings& upload,
                        const publish::AddressNames& names) {
    if (upload.on && !upload.url.empty() && !upload.publicUrl.empty()) {
        const std::string address = publish::ExpandAddress(upload.publicUrl, names);
        if (address.back() != '/') return address;
        size_t slash = pagePath.rfind('/');
        return address + Encoded(slash == std::string::npos ? pagePath : pagePath.substr(slash + 1), false);
    }
    return "file://" + Encoded(pagePath, true);
}

}  // namespace app

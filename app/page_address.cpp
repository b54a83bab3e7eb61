#include "app/page_address.h"

#include "text/percent_encoding.h"

namespace app {

std::string PageAddress(const std::string& pagePath, const publish::UploadSettings& upload,
                        const publish::AddressNames& names) {
    if (upload.on && !upload.url.empty() && !upload.publicUrl.empty()) {
        const std::string address = publish::ExpandAddress(upload.publicUrl, names);
        if (address.back() != '/') return address;
        size_t slash = pagePath.rfind('/');
        return address + platform::PercentEncoded(slash == std::string::npos ? pagePath : pagePath.substr(slash + 1), false);
    }
    return "file://" + platform::PercentEncoded(pagePath, true);
}

std::string OpenPageTip(const std::string& pageFolder, const std::string& homeDir) {
    if (pageFolder == homeDir || pageFolder == "/")
        return "Opens the page in your browser. It is written into " + pageFolder +
               ": choose a folder of its own with Browse before a web server serves it, or every file "
               "there is on the web.";
    return "Opens the page in your browser. A web server should serve this folder only: " + pageFolder;
}

}  // namespace app

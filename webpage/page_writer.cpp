#include "webpage/page_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/output_file.h"
#include "settings/grab_settings.h"

namespace webpage {

namespace {

// Browsers reload at most this often, whatever the update rate.
constexpr int32_t kMaxReloadSeconds = 30;
// A damaged store can leave an interval below 1: 0 would reload without
// pause and a negative value never. Use the shortest rate the rules allow.
constexpr int32_t kMinReloadSeconds = 5;

int32_t ReloadSeconds(int32_t intervalSeconds) {
    if (intervalSeconds < 1) return kMinReloadSeconds;
    return intervalSeconds < kMaxReloadSeconds ? intervalSeconds : kMaxReloadSeconds;
}

std::string LinkText() {
    std::string address = linkAddress;
    size_t scheme = address.find("://");
    return scheme == std::string::npos ? address : address.substr(scheme + 3);
}

std::string ImageLink(const PageInputs& in) {
    std::string link = std::string("<a href=\"") + linkAddress + "\"><img src=\"" + in.imageSource +
                       "\"\nborder=\"2\"";
    // Anything but 0..3 (Actual, or no selection) leaves the size to the image.
    if (in.displaySize >= 0 && in.displaySize < settings::kSizeActual) {
        int width = settings::kDisplayWidths[in.displaySize];
        int height = width * 3 / 4;
        link += "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
    }
    return link + "></a></p>\n<p align=\"center\">&nbsp;</p>";
}

}  // namespace

std::string ComposeWebPage(const PageInputs& in) {
    std::string page;
    page += "<html>\n<meta http-equiv=\"Refresh\"content=\"" +
            std::to_string(ReloadSeconds(in.intervalSeconds)) + "\"><head>\n";
    page += "<title>Quorvane</title>\n</head>\n<body>\n<h1 align=\"center\">" + in.pageTitle + "</h1>";
    page += "<p align=\"center\">";
    page += ImageLink(in);
    page += "<p align=\"center\">Page is refreshed every " + std::to_string(in.rateCount) + " " +
            in.unitText + ".</p>";
    page += std::string("<p align=\"center\"><font size=\"1\">This page created by Quorvane - get your "
                        "copy from </font><a href=\"") +
            linkAddress + "\"><font size=\"1\">" + LinkText() + "</font></a></p>";
    page += "<body bgcolor=\"#C0C0C0\">";
    page += "</body>\n</html>";
    return page;
}

int WriteWebPage(const std::string& pagePath, const PageInputs& inputs, std::string* failure) {
    std::string page = ComposeWebPage(inputs);
    // Written beside the page and renamed over it, so a browser never loads
    // half a page; on any failure the previous page stays.
    platform::OutputFile file;
    if (!file.Open(pagePath)) {
        if (failure) *failure = std::strerror(errno);
        return 0;
    }
    try {
        file.Write(page.data(), page.size());
        file.Close();
    } catch (const platform::FileException& e) {
        if (failure) *failure = std::strerror(e.error());
        return 0;
    }
    return 1;
}

}  // namespace webpage

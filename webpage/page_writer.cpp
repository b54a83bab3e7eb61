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

// One step of UTF-8 decoding at s[i]: the bytes it takes and, when they form
// a valid sequence, its code point. An invalid sequence takes its longest
// prefix that could still have begun a valid one (at least one byte), so a
// cut-short character gives one replacement, as browsers decode it.
struct Utf8Step {
    size_t length;
    bool valid;
    uint32_t code;
};

Utf8Step DecodeUtf8(const std::string& s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t need;
    unsigned char low = 0x80, high = 0xbf;  // the range allowed for the second byte
    uint32_t code;
    if (lead >= 0xc2 && lead <= 0xdf) {
        need = 2, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        need = 3, code = lead & 0x0f;
        if (lead == 0xe0) low = 0xa0;   // overlong
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        need = 4, code = lead & 0x07;
        if (lead == 0xf0) low = 0x90;   // overlong
        if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
        return {1, false, 0};
    }
    for (size_t k = 1; k < need; ++k) {
        if (i + k >= s.size()) return {k, false, 0};
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return {k, false, 0};
        code = (code << 6) | (next & 0x3f);
    }
    return {need, true, code};
}

// The page declares no character set, so a browser guesses one. ASCII reads
// the same in every guess: characters beyond it go in as numeric references,
// and bytes that are no UTF-8 as the replacement character. ASCII, markup
// included, stays as typed.
std::string AsciiWithReferences(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        Utf8Step step = DecodeUtf8(text, i);
        out += "&#" + std::to_string(step.valid ? step.code : 0xfffd) + ";";
        i += step.length;
    }
    return out;
}

}  // namespace

std::string ComposeWebPage(const PageInputs& in) {
    std::string page;
    page += "<html>\n<meta http-equiv=\"Refresh\"content=\"" +
            std::to_string(ReloadSeconds(in.intervalSeconds)) + "\"><head>\n";
    page += "<title>Quorvane</title>\n</head>\n<body>\n<h1 align=\"center\">" +
            AsciiWithReferences(in.pageTitle) + "</h1>";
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
    // The page is written at the start and after a change only, so a power
    // cut before the kernel wrote it back could leave an empty page under
    // the name for days. The image needs no sync: the next cycle rewrites
    // it within seconds, and a sync every cycle would cost the disk.
    file.SyncDataOnClose();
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

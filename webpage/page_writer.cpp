#include "webpage/page_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "files/output_file.h"
#include "webpage/reload_time.h"
#include "text/utf8.h"
#include "settings/grab_settings.h"

namespace webpage {

namespace {

// `path` is a page a web server reads that holds `bytes` already, and one
// that we could write again: replacing it would change nothing but cost a
// wait for the disk.
bool AlreadyThere(const std::string& path, const std::string& bytes) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0444) != 0444 ||
        static_cast<size_t>(st.st_size) != bytes.size())
        return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(path.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) != 0) return false;
    std::ifstream in(path, std::ios::binary);
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? held == bytes : false;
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
    return WritePublishedFile(pagePath, ComposeWebPage(inputs), failure);
}

int WritePublishedFile(const std::string& path, const std::string& bytes, std::string* failure, bool sync) {
    // A page written at every Start is nearly always the one already there:
    // left as it is, the first cycle does not wait for the disk to sync it
    // (which, with the disk busy, takes seconds on the interface thread).
    if (sync && AlreadyThere(path, bytes)) return 1;
    // Written beside the file and renamed over it, so a browser never loads
    // half of it; on any failure the previous file stays.
    platform::OutputFile file;
    if (!file.Open(path)) {
        if (failure) *failure = std::strerror(errno);
        return 0;
    }
    // The page is written at the start and after a change only, so a power
    // cut before the kernel wrote it back could leave an empty page under
    // the name for days. The image needs no sync: the next cycle rewrites
    // it within seconds, and a sync every cycle would cost the disk.
    if (sync) file.SyncDataOnClose();
    try {
        file.Write(bytes.data(), bytes.size());
        file.Close();
    } catch (const platform::FileException& e) {
        if (failure) *failure = std::strerror(e.error());
        return 0;
    }
    return 1;
}

}  // namespace webpage

#include "archive/archive_page.h"

#include <cerrno>
#include <cstring>

#include "archive/archive_names.h"
#include "files/output_file.h"
#include "res/page_resources.h"

namespace archive {

std::string ComposeArchivePage() {
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<meta name=\"color-scheme\" content=\"light dark\">\n";
    page += "<title>Quorvane archive</title>\n";
    page += std::string("<style>\n") + res::kArchiveStyles + "</style>\n</head>\n<body>\n";
    page += "<header>\n<h1>Archive</h1>\n";
    page += "<label>Day <select id=\"day\"></select></label>\n";
    page += "<button type=\"button\" id=\"play\" aria-pressed=\"false\">Play</button>\n";
    page += "<label>Speed <select id=\"speed\">"
            "<option value=\"2\">2 a second</option>"
            "<option value=\"5\" selected>5 a second</option>"
            "<option value=\"10\">10 a second</option>"
            "<option value=\"25\">25 a second</option>"
            "<option value=\"60\">60 a second</option></select></label>\n";
    page += "</header>\n";
    page += "<p id=\"when\" role=\"status\"></p>\n";
    page += "<main><a id=\"open\" href=\"./\" title=\"The picture at its own size\"></a></main>\n";
    page += "<p id=\"empty\" hidden>No pictures in the archive yet.</p>\n";
    page += "<noscript><p>This page needs script; the pictures are in the day folders.</p></noscript>\n";
    page += "<footer><input type=\"range\" id=\"scrub\" min=\"0\" max=\"0\" value=\"0\" step=\"1\" "
            "aria-label=\"Time of the picture\"></footer>\n";
    page += std::string("<script>\n") + res::kArchiveScript + "</script>\n</body>\n</html>\n";
    return page;
}

bool WriteArchivePage(const std::string& folder, std::string* failure) {
    const std::string path = folder + kPageName;
    const std::string bytes = ComposeArchivePage();
    try {
        platform::OutputFile out;
        if (!out.Open(path)) throw platform::FileException(errno, path);
        out.Write(bytes.data(), bytes.size());
        out.Close();
        return true;
    } catch (const platform::FileException& e) {
        if (failure) *failure = "cannot write " + path + ": " + std::strerror(e.error());
        return false;
    }
}

}  // namespace archive

#include "webpage/fleet_page.h"

#include <algorithm>

#include "res/page_resources.h"

namespace webpage {

bool IsPcFolderName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    // Only these, so a name needs no escaping in markup or in a URL.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::vector<std::string> PcFolders(const std::vector<std::string>& names) {
    std::vector<std::string> folders;
    for (const std::string& n : names)
        if (IsPcFolderName(n)) folders.push_back(n);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

std::string ComposeFleetPage(const std::vector<std::string>& names) {
    const std::vector<std::string> folders = PcFolders(names);
    std::string page;
    page.reserve(4096 + folders.size() * 64);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>All PCs</title>\n<style>\n";
    page += res::kFleetStyles;
    page += "</style>\n</head>\n<body>\n<header>\n<h1>All PCs</h1>\n<p id=\"count\">";
    page += std::to_string(folders.size()) + (folders.size() == 1 ? " PC" : " PCs");
    // How many show something wrong (not updated, failing, blank, unchanged).
    page += "</p>\n<p id=\"look\"></p>\n<label>Show <select id=\"filter\">"
            "<option value=\"all\">all</option><option value=\"live\">live</option>"
            "<option value=\"stale\">not updated</option><option value=\"stopped\">stopped</option>"
            "<option value=\"paused\">paused</option><option value=\"failing\">failing</option>"
            "<option value=\"look\">need a look</option><option value=\"blank\">blank</option>"
            "<option value=\"unchanged\">unchanged</option>"
            "</select></label>\n</header>\n<ul id=\"grid\" data-status=\"";
    page += kStatusFileName;
    page += "\" data-status-script=\"";
    page += kStatusScriptName;
    page += "\">\n";
    for (const std::string& f : folders) page += "<li data-pc=\"" + f + "\"><a href=\"" + f + "/\">" + f + "</a></li>\n";
    page += "</ul>\n<script>\n";
    page += res::kFleetScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace webpage

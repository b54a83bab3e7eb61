#include "grab/hide_rules.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace grab {

using platform::ClientArea;
using platform::WindowRecord;

namespace {

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool Glob(const std::string& pattern, const std::string& text) {
    return fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

bool PatternMatches(const HidePattern& p, const WindowRecord& w) {
    switch (p.field) {
        case HidePattern::Field::Class: return Glob(p.pattern, w.windowClass);
        case HidePattern::Field::Instance: return Glob(p.pattern, w.instance);
        case HidePattern::Field::Title: return Glob(p.pattern, w.title);
        default: return Glob(p.pattern, w.windowClass) || Glob(p.pattern, w.instance) || Glob(p.pattern, w.title);
    }
}

// Case-insensitive prefix: "Class:" is "class:".
bool TakePrefix(std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n || strncasecmp(text.c_str(), prefix, n) != 0) return false;
    text = Trimmed(text.substr(n));
    return true;
}

}  // namespace

HideRules ParseHideRules(const std::string& text, bool notifications) {
    HideRules rules;
    rules.notifications = notifications;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        HidePattern p;
        p.pattern = Trimmed(text.substr(start, end - start));
        if (TakePrefix(p.pattern, "class:")) p.field = HidePattern::Field::Class;
        else if (TakePrefix(p.pattern, "instance:")) p.field = HidePattern::Field::Instance;
        else if (TakePrefix(p.pattern, "title:")) p.field = HidePattern::Field::Title;
        if (!p.pattern.empty()) rules.patterns.push_back(p);
        start = end + 1;
    }
    return rules;
}

bool Matches(const HideRules& rules, const WindowRecord& window) {
    if (rules.notifications && window.notification) return true;
    return std::any_of(rules.patterns.begin(), rules.patterns.end(),
                       [&](const HidePattern& p) { return PatternMatches(p, window); });
}

std::vector<ClientArea> HiddenAreas(const HideRules& rules, const std::vector<WindowRecord>& windows) {
    std::vector<ClientArea> areas;
    std::set<unsigned long> clients;
    auto cover = [&areas](const WindowRecord& w) {
        areas.push_back(w.area);
        areas.insert(areas.end(), w.recentAreas.begin(), w.recentAreas.end());
    };
    for (const WindowRecord& w : windows) {
        if (w.namesUnknown) {
            areas.insert(areas.end(), w.recentAreas.begin(), w.recentAreas.end());
            continue;
        }
        if (!Matches(rules, w)) continue;
        cover(w);
        if (w.client != 0) clients.insert(w.client);
    }
    for (const WindowRecord& w : windows)
        if (!w.namesUnknown && w.popup && w.client != 0 && clients.count(w.client) && !Matches(rules, w)) cover(w);
    return areas;
}

bool ForegroundHidden(const HideRules& rules, const std::vector<WindowRecord>& windows) {
    return std::any_of(windows.begin(), windows.end(),
                       [&](const WindowRecord& w) { return w.foreground && Matches(rules, w); });
}

}  // namespace grab

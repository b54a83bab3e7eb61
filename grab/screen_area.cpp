#include "grab/screen_area.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace grab {

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// One decimal integer, blanks around it allowed; nothing else.
bool ParseInt(const std::string& text, int* value) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return false;
    std::string digits = text.substr(first, last - first + 1);
    size_t start = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
    if (start == digits.size() || digits.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    errno = 0;
    long long n = std::strtoll(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || n < INT_MIN / 2 || n > INT_MAX / 2) return false;
    *value = static_cast<int>(n);
    return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string RectText(const platform::ClientArea& r) {
    return SizeText(r.width, r.height) + " at " + std::to_string(r.x) + "," + std::to_string(r.y);
}

platform::ClientArea Intersect(const platform::ClientArea& a, const platform::ClientArea& b) {
    // 64-bit sums: a region's corner may lie far out.
    long long left = std::max<long long>(a.x, b.x), top = std::max<long long>(a.y, b.y);
    long long right = std::min<long long>(static_cast<long long>(a.x) + a.width, static_cast<long long>(b.x) + b.width);
    long long bottom =
        std::min<long long>(static_cast<long long>(a.y) + a.height, static_cast<long long>(b.y) + b.height);
    if (right <= left || bottom <= top) return {};
    return platform::ClientArea{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                static_cast<int>(bottom - top)};
}

bool Same(const platform::ClientArea& a, const platform::ClientArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

bool ParseScreenArea(const std::string& text, ScreenArea* area, std::string* error) {
    *area = ScreenArea{};
    if (text.empty()) return true;
    if (StartsWith(text, kMonitorPrefix)) {
        area->kind = ScreenArea::Kind::Monitor;
        area->monitor = text.substr(std::string(kMonitorPrefix).size());
        if (!area->monitor.empty()) return true;
        *error = "The screen area " + Quoted(text) + " names no monitor: write monitor:NAME, as in monitor:DP-1.";
        return false;
    }
    if (StartsWith(text, kRegionPrefix)) {
        std::string rest = text.substr(std::string(kRegionPrefix).size());
        int values[4] = {0, 0, 0, 0};
        size_t at = 0;
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            size_t comma = i < 3 ? rest.find(',', at) : rest.size();
            if (comma == std::string::npos) {
                ok = false;
                break;
            }
            ok = ParseInt(rest.substr(at, comma - at), &values[i]);
            at = comma + 1;
        }
        if (!ok) {
            *error = "The screen area " + Quoted(text) +
                     " is not a region: write region:X,Y,WIDTH,HEIGHT in whole pixels, as in region:0,0,1280,720.";
            return false;
        }
        if (values[2] <= 0 || values[3] <= 0) {
            *error = "The screen area " + Quoted(text) + " has no size: its width and height must be at least 1.";
            return false;
        }
        area->kind = ScreenArea::Kind::Region;
        area->region = platform::ClientArea{values[0], values[1], values[2], values[3]};
        return true;
    }
    *error = "The screen area " + Quoted(text) +
             " is not understood: leave it empty for the whole screen, or write monitor:NAME or "
             "region:X,Y,WIDTH,HEIGHT.";
    return false;
}

std::string ScreenAreaText(const ScreenArea& area) {
    switch (area.kind) {
        case ScreenArea::Kind::Monitor:
            return kMonitorPrefix + area.monitor;
        case ScreenArea::Kind::Region:
            return kRegionPrefix + std::to_string(area.region.x) + "," + std::to_string(area.region.y) + "," +
                   std::to_string(area.region.width) + "," + std::to_string(area.region.height);
        default:
            return "";
    }
}

std::string MonitorLabel(const platform::MonitorRecord& monitor) {
    return monitor.name + " \u00b7 " + RectText(monitor.area) + (monitor.primary ? " (primary)" : "");
}

bool RegionOnScreen(const ScreenArea& area, const std::string& text, const platform::ClientArea& screen,
                    std::string* error) {
    if (area.kind != ScreenArea::Kind::Region || Intersect(area.region, screen).width > 0) return true;
    *error = "The screen area " + Quoted(text) + " lies wholly off the screen, which is " +
             SizeText(screen.width, screen.height) + ".";
    return false;
}

std::string MonitorMissingWords(const std::string& name) { return "Monitor " + name + " is not connected"; }

AreaChoice ChooseArea(const ScreenArea& wanted, const AreaSources& sources) {
    AreaChoice choice;
    choice.rect = sources.source;
    switch (wanted.kind) {
        case ScreenArea::Kind::Whole:
            if (sources.granted && sources.monitors.size() == 1) {
                choice.monitorName = sources.monitors[0].name;
                choice.monitorWidth = sources.monitors[0].area.width;
                choice.monitorHeight = sources.monitors[0].area.height;
            }
            return choice;
        case ScreenArea::Kind::Monitor: {
            auto found = std::find_if(sources.monitors.begin(), sources.monitors.end(),
                                      [&](const platform::MonitorRecord& m) { return m.name == wanted.monitor; });
            platform::ClientArea rect =
                found == sources.monitors.end() ? platform::ClientArea{} : Intersect(found->area, sources.source);
            if (rect.width > 0) {
                choice.rect = rect;
                choice.monitorName = found->name;
                choice.monitorWidth = rect.width;
                choice.monitorHeight = rect.height;
            } else if (!sources.listed) {
                choice.pausedWords = "This desktop does not tell which monitor is shared";
            } else if (sources.granted && sources.monitors.size() == 1) {
                choice.pausedWords = "The desktop shared " + sources.monitors[0].name + ", not monitor " +
                                     wanted.monitor;
            } else {
                choice.pausedWords = MonitorMissingWords(wanted.monitor);
            }
            return choice;
        }
        case ScreenArea::Kind::Region: {
            platform::ClientArea asked = wanted.region;
            if (sources.placed) {
                asked.x -= sources.place.x;
                asked.y -= sources.place.y;
            }
            platform::ClientArea rect = Intersect(asked, sources.source);
            if (rect.width <= 0) {
                choice.pausedWords = std::string("The region is not on the ") +
                                     (sources.granted ? "shared output" : "screen");
                return choice;
            }
            if (!Same(rect, asked))
                choice.clipped = "The region " + RectText(wanted.region) + " does not fit the " +
                                 (sources.granted ? "shared output" : "screen") + " (" +
                                 SizeText(sources.source.width, sources.source.height) + "): publishing " +
                                 RectText(rect) + " of it.";
            choice.rect = rect;
            return choice;
        }
    }
    return choice;
}

}  // namespace grab

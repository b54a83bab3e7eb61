#include "grab/privacy.h"

#include <fnmatch.h>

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

namespace {

// A channel's value under `mask`, from 8 bits.
uint32_t Channel(uint8_t level, uint32_t mask) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((static_cast<uint32_t>(level) * max + 127) / 255) << shift;
}

}  // namespace

bool PixelValue(const platform::BitmapDescription& d, const platform::Palette& palette, uint8_t red,
                uint8_t green, uint8_t blue, uint32_t* value) {
    switch (d.bmBitsPixel) {
        case 8: {
            int best = 0;
            long bestDistance = -1;
            for (int i = 0; i < 256; ++i) {
                long dr = palette[i].peRed - red, dg = palette[i].peGreen - green, db = palette[i].peBlue - blue;
                long distance = dr * dr + dg * dg + db * db;
                if (bestDistance < 0 || distance < bestDistance) bestDistance = distance, best = i;
            }
            *value = static_cast<uint32_t>(best);
            return true;
        }
        case 16:
        case 24:
        case 32: {
            uint32_t r = d.redMask, g = d.greenMask, b = d.blueMask;
            if (!r || !g || !b) {
                if (d.bmBitsPixel == 16) r = 0x7c00, g = 0x03e0, b = 0x001f;
                else r = 0xff0000, g = 0x00ff00, b = 0x0000ff;
            }
            *value = Channel(red, r) | Channel(green, g) | Channel(blue, b);
            return true;
        }
        default:
            return false;
    }
}

bool CoverAreas(platform::Bitmap& bitmap, const platform::Palette& palette, const ClientArea& captured,
                const std::vector<ClientArea>& areas) {
    if (areas.empty()) return true;
    const platform::BitmapDescription d = bitmap.Describe();
    uint8_t* data = bitmap.WritableRows();
    uint32_t value = 0;
    if (!data || !PixelValue(d, palette, kPausedRed, kPausedGreen, kPausedBlue, &value)) return false;
    const size_t stride = bitmap.Rows().stride;
    const int bytes = d.bmBitsPixel / 8;
    for (const ClientArea& a : areas) {
        // To the bitmap's coordinates, cut to its edges.
        int left = std::max(0, a.x - captured.x), top = std::max(0, a.y - captured.y);
        int right = std::min(d.bmWidth, a.x + a.width - captured.x);
        int bottom = std::min(d.bmHeight, a.y + a.height - captured.y);
        for (int y = top; y < bottom; ++y) {
            uint8_t* p = data + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * bytes;
            for (int x = left; x < right; ++x)
                for (int i = 0; i < bytes; ++i) *p++ = static_cast<uint8_t>(value >> (8 * i));  // LSBFirst
        }
    }
    return true;
}

}  // namespace grab

#include "dialog/dialog_units.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace platform {

int DialogUnits::X(int units) const { return static_cast<int>(std::lround(units * unitX_)); }

int DialogUnits::Y(int units) const { return static_cast<int>(std::lround(units * unitY_)); }

PixelRect DialogUnits::Rect(int x, int y, int width, int height) const {
    PixelRect r;
    r.x = X(x);
    r.y = Y(y);
    r.width = X(x + width) - r.x;
    r.height = Y(y + height) - r.y;
    return r;
}

double ParseXftDpi(const std::string& resources) {
    std::istringstream lines(resources);
    std::string line;
    double dpi = 0;
    // The last setting wins, as in the resource manager.
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        size_t b = name.find_first_not_of(" \t");
        size_t e = name.find_last_not_of(" \t");
        if (b == std::string::npos || name.substr(b, e - b + 1) != "Xft.dpi") continue;
        const char* value = line.c_str() + colon + 1;
        char* end = nullptr;
        double parsed = std::strtod(value, &end);
        while (end && (*end == ' ' || *end == '\t' || *end == '\r')) ++end;
        dpi = (end != value && end && *end == '\0' && parsed > 0) ? parsed : 0;
    }
    return dpi;
}

double DpiFromScreenSize(int pixels, int millimetres) {
    if (pixels <= 0 || millimetres <= 0) return 0;
    return pixels * 25.4 / millimetres;
}

double ScaleForDpi(double dpi) {
    // Below 48 or above 960 dpi the server is lying (a projector, a bad EDID).
    if (!(dpi >= 48 && dpi <= 960)) return 1.0;
    return dpi / 96.0;
}

}  // namespace platform

#include "settings/grab_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "text/path_parts.h"

namespace settings {

const char* const kTextPositionNames[kTextPositionCount] = {"Top", "Bottom", "Middle"};
const char* const kImageSizeNames[kImageSizeCount] = {"Small", "Medium", "Large", "Full screen",
                                                      "Actual"};
const char* const kImageFormatNames[kImageFormatCount] = {"JPEG", "BMP"};
const char* const kPageStyleNames[kPageStyleCount] = {"Classic", "Live"};
const char* const kRateUnitNames[kRateUnitCount] = {"second(s)", "minute(s)", "hour(s)", "day(s)"};
const char* const imageExtensions[kImageFormatCount] = {".jpg", ".bmp"};
const int32_t secondsPerUnit[kRateUnitCount] = {1, 60, 3600, 86400};
const int kDisplayWidths[kImageSizeCount - 1] = {256, 341, 768, 1024};

GrabSettings ConstructionValues(const std::string& homeDir) {
    GrabSettings s;
    s.outputDir = homeDir;
    s.imageBaseName = "Quorvane";
    s.imageFormat = 0;
    s.jpegQuality = 60;
    s.pagePath = s.outputDir + "Quorvane.html";
    s.rateCount = 20;
    s.captionText = kDefaultCaption;
    s.addText = 1;
    s.pageTitle = "Quorvane - Page Title";
    s.addDateStamp = 1;
    return s;
}

void SetFactoryDefaults(GrabSettings& s) {
    s.addText = 1;
    s.captionText = kDefaultCaption;
    s.addDateStamp = 1;
    s.textPosition = 2;
    s.imageSize = 4;
    s.grabForeground = 1;
    s.rateCount = 20;
    s.rateUnit = 0;
}

std::string DirectoryPart(const std::string& path) { return platform::FolderWithSlash(path); }

std::string ImageFilePath(const GrabSettings& s) {
    int format = s.imageFormat == kFormatBmp ? kFormatBmp : kFormatJpeg;
    return s.outputDir + s.imageBaseName + imageExtensions[format];
}

int32_t IntervalSeconds(int unit, int32_t count) {
    if (unit < 0 || unit >= kRateUnitCount) unit = 0;
    // Counts are validated to at most 366 days; a stored wild count must
    // still not overflow.
    int64_t product = static_cast<int64_t>(secondsPerUnit[unit]) * count;
    if (product > INT32_MAX) return INT32_MAX;
    if (product < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(product);
}

std::string HomeDirectory() {
    std::string home;
    const char* env = std::getenv("HOME");
    if (env && *env) {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

bool ReplaceOutOfRangeValues(GrabSettings& s) {
    GrabSettings defaults = s;
    SetFactoryDefaults(defaults);
    bool changed = false;
    auto fix = [&changed](auto& field, int lo, int hi, auto fallback) {
        if (field < lo || field > hi) {
            field = fallback;
            changed = true;
        }
    };
    fix(s.textPosition, 0, kTextPositionCount - 1, defaults.textPosition);
    fix(s.imageSize, 0, kImageSizeCount - 1, defaults.imageSize);
    fix(s.imageFormat, 0, kImageFormatCount - 1, static_cast<int8_t>(kFormatJpeg));
    fix(s.rateUnit, 0, kRateUnitCount - 1, defaults.rateUnit);
    fix(s.jpegQuality, 0, 100, static_cast<int8_t>(60));
    fix(s.grabForeground, 0, 1, defaults.grabForeground);
    fix(s.addText, 0, 1, defaults.addText);
    fix(s.addDateStamp, 0, 1, defaults.addDateStamp);
    return changed;
}

}  // namespace settings

#pragma once
// The one record of user settings, its fixed tables, construction values,
// factory defaults and the values derived from it.
#include <cstdint>
#include <string>

namespace settings {

struct GrabSettings {
    std::string pagePath;
    std::string outputDir;  // directory part of pagePath, with its trailing "/"
    std::string pageTitle;
    std::string imageBaseName;
    int32_t addText = 0;
    std::string captionText;
    int32_t addDateStamp = 0;
    int8_t textPosition = 0;
    int8_t imageSize = 0;
    int8_t imageFormat = 0;
    int8_t jpegQuality = 0;
    int8_t grabForeground = 0;
    int32_t rateCount = 0;
    int8_t rateUnit = 0;
    // Not one of the stored thirteen: missing from a store means off.
    int32_t keepGoing = 0;  // failed image writes neither stop grabbing nor open a box
    int32_t pageStyle = 0;  // kPageClassic or kPageLive; missing from a store means classic
};

constexpr int32_t kPageClassic = 0;
constexpr int32_t kPageLive = 1;
constexpr int kPageStyleCount = 2;
extern const char* const kPageStyleNames[kPageStyleCount];  // "Classic", "Live"

constexpr int kFormatJpeg = 0;
constexpr int kFormatBmp = 1;
constexpr int kSizeActual = 4;

constexpr int kTextPositionCount = 3;
constexpr int kImageSizeCount = 5;
constexpr int kImageFormatCount = 2;
constexpr int kRateUnitCount = 4;

extern const char* const kTextPositionNames[kTextPositionCount];  // "Top", ...
extern const char* const kImageSizeNames[kImageSizeCount];        // "Small", ...
extern const char* const kImageFormatNames[kImageFormatCount];    // "JPEG", "BMP"
extern const char* const kRateUnitNames[kRateUnitCount];          // "second(s)", ...
extern const char* const imageExtensions[kImageFormatCount];      // ".jpg", ".bmp"
extern const int32_t secondsPerUnit[kRateUnitCount];              // 1, 60, 3600, 86400
// Display widths for sizes 0 to 3; the height is three quarters, truncated.
extern const int kDisplayWidths[kImageSizeCount - 1];

constexpr const char* kDefaultCaption = "Live from my desktop";

// The values the record has when the control panel is built, before the
// store runs. `homeDir` is the folder the page path starts in: the user's
// home with a trailing "/".
GrabSettings ConstructionValues(const std::string& homeDir);
// The eight fields the factory defaults set; all others are left alone.
void SetFactoryDefaults(GrabSettings& s);

// Leading characters of `path` up to and including its last "/"; empty
// when there is none.
std::string DirectoryPart(const std::string& path);
// outputDir + imageBaseName + extension of imageFormat (a format outside
// the table counts as JPEG).
std::string ImageFilePath(const GrabSettings& s);
// secondsPerUnit of `unit` times `count`; a unit outside the table counts
// as seconds.
int32_t IntervalSeconds(int unit, int32_t count);

// The user's home folder with a trailing "/": $HOME, else the password
// database, else "/".
std::string HomeDirectory();

// Values outside their tables (as a damaged store can deliver) are replaced
// by their factory defaults; returns true when anything changed.
bool ReplaceOutOfRangeValues(GrabSettings& s);

}  // namespace settings

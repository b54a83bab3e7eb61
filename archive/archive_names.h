#pragma once
// The archive's names: a folder per local day, a picture per local time.
//
//   <folder>/2026-12-25/08-00-00.jpg     a picture (or .bmp)
//   <folder>/2026-12-25/index.json       that day's pictures, and the same
//   <folder>/2026-12-25/index.js         as a script for pages from disk
//   <folder>/days.json, days.js          the days there are
//   <folder>/index.html                  the archive's page
//
// Only names of these forms are ever removed from the folder.
#include <cstdint>
#include <string>

namespace archive {

constexpr const char* kDayIndexName = "index.json";
constexpr const char* kDayScriptName = "index.js";
constexpr const char* kDaysIndexName = "days.json";
constexpr const char* kDaysScriptName = "days.js";
constexpr const char* kPageName = "index.html";

// "2026-12-25" of `when` in local time.
std::string DayName(int64_t when);
// "08-00-00.jpg" of `when` in local time; `extension` with its dot.
std::string PictureName(int64_t when, const std::string& extension);

// The forms, checked digit by digit and for real dates and times.
bool IsDayName(const std::string& name);
bool IsPictureName(const std::string& name);
// A picture or an index of a day folder, or a temporary file the archive
// left there when it was stopped in the middle of a write.
bool IsOwnDayEntry(const std::string& name);

// Days since 1970-01-01 of a day name (which must be one).
int64_t DayNumber(const std::string& dayName);
// The local day `when` falls on, as a day number.
int64_t LocalDayNumber(int64_t when);

}  // namespace archive

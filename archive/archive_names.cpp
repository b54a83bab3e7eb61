#include "archive/archive_names.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace archive {

namespace {

bool LocalParts(int64_t when, struct tm* parts) {
    time_t t = static_cast<time_t>(when);
    return localtime_r(&t, parts) != nullptr;
}

// Digits at the positions of '9' in `pattern`, the other bytes as they stand.
bool HasForm(const std::string& name, const char* pattern) {
    if (name.size() != strlen(pattern)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (pattern[i] == '9' ? (name[i] < '0' || name[i] > '9') : name[i] != pattern[i]) return false;
    }
    return true;
}

int Number(const std::string& name, size_t at, size_t digits) {
    int n = 0;
    for (size_t i = 0; i < digits; ++i) n = n * 10 + (name[at + i] - '0');
    return n;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::string DayName(int64_t when) {
    struct tm p {};
    if (!LocalParts(when, &p)) return "";
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d", p.tm_year + 1900, p.tm_mon + 1, p.tm_mday);
    return text;
}

std::string PictureName(int64_t when, const std::string& extension) {
    struct tm p {};
    if (!LocalParts(when, &p)) return "";
    char text[32];
    snprintf(text, sizeof text, "%02d-%02d-%02d", p.tm_hour, p.tm_min, p.tm_sec);
    return text + extension;
}

bool IsDayName(const std::string& name) {
    if (!HasForm(name, "9999-99-99")) return false;
    const int year = Number(name, 0, 4), month = Number(name, 5, 2), day = Number(name, 8, 2);
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
}

bool IsPictureName(const std::string& name) {
    if (!HasForm(name, "99-99-99.jpg") && !HasForm(name, "99-99-99.bmp")) return false;
    // 60 seconds: a leap second as localtime may give it.
    return Number(name, 0, 2) < 24 && Number(name, 3, 2) < 60 && Number(name, 6, 2) <= 60;
}

bool IsOwnDayEntry(const std::string& name) {
    if (IsPictureName(name) || name == kDayIndexName || name == kDayScriptName) return true;
    // ".08-00-00.jpg.Ab3xY9": a write's temporary file, left when it was killed midway.
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    const std::string inner = name.substr(1, name.size() - 8);
    if (!IsPictureName(inner) && inner != kDayIndexName && inner != kDayScriptName) return false;
    for (size_t i = name.size() - 6; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

int64_t DayNumber(const std::string& dayName) {
    return DaysFromCivil(Number(dayName, 0, 4), static_cast<unsigned>(Number(dayName, 5, 2)),
                         static_cast<unsigned>(Number(dayName, 8, 2)));
}

int64_t LocalDayNumber(int64_t when) {
    struct tm p {};
    if (!LocalParts(when, &p)) return 0;
    return DaysFromCivil(p.tm_year + 1900, static_cast<unsigned>(p.tm_mon + 1), static_cast<unsigned>(p.tm_mday));
}

}  // namespace archive

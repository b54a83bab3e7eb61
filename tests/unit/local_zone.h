#pragma once
// A time zone with daylight saving for the tests that read local time:
// Central European rules as a POSIX TZ string, so no zone files are needed.
// The zone the test ran with is put back when it ends.
#include <cstdlib>
#include <ctime>
#include <string>

namespace testzone {

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class LocalZone {
public:
    explicit LocalZone(const char* zone = kCentralEurope) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// time() of a local wall-clock time in the current zone ("2026-12-28 08:00:00").
inline int64_t Local(const std::string& text) {
    struct tm t {};
    t.tm_isdst = -1;
    sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<int64_t>(mktime(&t));
}

// time() of a UTC time, whatever the zone.
inline int64_t Utc(const std::string& text) {
    struct tm t {};
    sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&t));
}

}  // namespace testzone

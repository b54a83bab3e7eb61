#pragma once
// Publishing hours: when in the week the screen is published, in local
// wall-clock time ("Mon-Fri 08:00-18:00; Sat 09:00-13:00"). Outside them
// the program keeps running and shows the paused frame.
#include <cstdint>
#include <string>
#include <vector>

namespace grab {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kMinutesPerWeek = 7 * kMinutesPerDay;

// One opening: from `begin` for `length` minutes, `begin` counted in
// minutes from Monday 00:00. It may run past Sunday into Monday.
struct HoursSpan {
    int begin = 0;
    int length = 0;
};

struct PublishHours {
    std::vector<HoursSpan> spans;  // none: always
    bool Unlimited() const { return spans.empty(); }
};

struct HoursParse {
    bool ok = true;
    PublishHours hours;
    std::string error;  // names the part that cannot be read
};

// Parts separated by `;`, each "DAYS HH:MM-HH:MM[, HH:MM-HH:MM...]" where
// DAYS is "Mon".."Sun", a range ("Mon-Fri", "Fri-Mon") or a list of them
// ("Mon,Wed-Fri"). DAYS alone is the whole day; times alone are every day.
// 24:00 may end a range; an end not after the start runs into the next
// day. Blank or empty text: always.
HoursParse ParsePublishHours(const std::string& text);

// Where `now` (time()) falls in the week of the local time zone.
int WeekMinute(int64_t now);
bool InsideHours(const PublishHours& hours, int64_t now);

// The next time (time()) after `now` at which the hours open, 0 when they
// never do (or are always open). Local wall clock, so an opening on the day
// the clocks change is at its wall-clock time.
int64_t NextOpening(const PublishHours& hours, int64_t now);

// "Mon 08:00": the local day and time of `when`.
std::string OpeningText(int64_t when);

// The paused frame's words outside the hours.
std::string OutsideHoursWords(int64_t opening);
// The part every such frame's words begin with.
constexpr const char* kOutsideHoursWords = "Outside publishing hours";

}  // namespace grab

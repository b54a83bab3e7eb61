#include "grab/publish_hours.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace grab {

namespace {

const char* const kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// 0 for Mon .. 6 for Sun, -1 for anything else.
int DayIndex(const std::string& name) {
    if (name.size() != 3) return -1;
    for (int i = 0; i < 7; ++i) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(name[k])) ==
                               std::tolower(static_cast<unsigned char>(kDayNames[i][k]));
        if (same) return i;
    }
    return -1;
}

// "8:00", "08:00" or "24:00" (only as an end): minutes of the day, -1 if none.
int MinuteOfDay(const std::string& text, bool end) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 3) return -1;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    int hour = std::stoi(text.substr(0, colon));
    int minute = std::stoi(text.substr(colon + 1));
    if (minute > 59 || hour > 24) return -1;
    if (hour == 24 && (minute != 0 || !end)) return -1;
    return hour * 60 + minute;
}

struct PartParser {
    std::string part;
    std::string error;

    bool Fail(const std::string& what) {
        error = "Publish hours: " + what + " in \"" + part + "\"";
        return false;
    }

    bool Days(const std::string& text, bool (&days)[7]) {
        for (const std::string& item : Split(text, ',')) {
            std::vector<std::string> ends = Split(item, '-');
            if (item.empty() || ends.size() > 2) return Fail("\"" + item + "\" is no day or range of days");
            int first = DayIndex(ends[0]);
            int last = ends.size() == 2 ? DayIndex(ends[1]) : first;
            if (first < 0) return Fail("\"" + ends[0] + "\" is no day (Mon to Sun)");
            if (last < 0) return Fail("\"" + ends[1] + "\" is no day (Mon to Sun)");
            for (int d = first;; d = (d + 1) % 7) {
                days[d] = true;
                if (d == last) break;
            }
        }
        return true;
    }

    bool Ranges(const std::string& text, std::vector<HoursSpan>& ranges) {
        for (const std::string& item : Split(text, ',')) {
            std::vector<std::string> ends = Split(item, '-');
            if (ends.size() != 2) return Fail("\"" + item + "\" is no range of hours like 08:00-18:00");
            int begin = MinuteOfDay(ends[0], false);
            int end = MinuteOfDay(ends[1], true);
            if (begin < 0) return Fail("\"" + ends[0] + "\" is no time from 00:00 to 23:59");
            if (end < 0) return Fail("\"" + ends[1] + "\" is no time from 00:00 to 24:00");
            if (begin == end) return Fail("\"" + item + "\" ends where it begins");
            // An end not after the start is on the next day.
            ranges.push_back({begin, end > begin ? end - begin : end + kMinutesPerDay - begin});
        }
        return true;
    }

    bool Parse(PublishHours& hours) {
        size_t digit = 0;
        while (digit < part.size() && !std::isdigit(static_cast<unsigned char>(part[digit]))) ++digit;
        bool days[7] = {false, false, false, false, false, false, false};
        const std::string dayText = Trim(part.substr(0, digit));
        if (dayText.empty()) {
            for (bool& d : days) d = true;
        } else if (!Days(dayText, days)) {
            return false;
        }
        std::vector<HoursSpan> ranges;
        const std::string timeText = Trim(part.substr(digit));
        if (timeText.empty()) ranges.push_back({0, kMinutesPerDay});
        else if (!Ranges(timeText, ranges)) return false;
        for (int d = 0; d < 7; ++d)
            if (days[d])
                for (const HoursSpan& r : ranges) hours.spans.push_back({d * kMinutesPerDay + r.begin, r.length});
        return true;
    }
};

bool LocalParts(int64_t when, struct tm* parts) {
    time_t t = static_cast<time_t>(when);
    return localtime_r(&t, parts) != nullptr;
}

}  // namespace

HoursParse ParsePublishHours(const std::string& text) {
    HoursParse result;
    for (const std::string& part : Split(text, ';')) {
        if (part.empty()) continue;
        PartParser parser{part, ""};
        if (!parser.Parse(result.hours)) {
            result.ok = false;
            result.error = parser.error;
            result.hours = PublishHours{};
            return result;
        }
    }
    return result;
}

int WeekMinute(int64_t now) {
    struct tm parts {};
    if (!LocalParts(now, &parts)) return 0;
    return ((parts.tm_wday + 6) % 7) * kMinutesPerDay + parts.tm_hour * 60 + parts.tm_min;
}

bool InsideHours(const PublishHours& hours, int64_t now) {
    if (hours.Unlimited()) return true;
    const int minute = WeekMinute(now);
    for (const HoursSpan& span : hours.spans)
        if ((minute - span.begin + kMinutesPerWeek) % kMinutesPerWeek < span.length) return true;
    return false;
}

int64_t NextOpening(const PublishHours& hours, int64_t now) {
    struct tm today {};
    if (hours.Unlimited() || !LocalParts(now, &today)) return 0;
    int64_t best = 0;
    // Each opening of the coming eight days at its wall-clock time: mktime
    // gives the right instant on either side of a change of the clocks.
    for (int offset = 0; offset <= 7; ++offset) {
        const int weekday = ((today.tm_wday + 6) % 7 + offset) % 7;
        for (const HoursSpan& span : hours.spans) {
            if (span.begin / kMinutesPerDay != weekday) continue;
            struct tm at {};
            at.tm_year = today.tm_year;
            at.tm_mon = today.tm_mon;
            at.tm_mday = today.tm_mday + offset;
            at.tm_hour = span.begin % kMinutesPerDay / 60;
            at.tm_min = span.begin % 60;
            at.tm_isdst = -1;
            const int64_t when = static_cast<int64_t>(mktime(&at));
            if (when > now && (best == 0 || when < best)) best = when;
        }
    }
    return best;
}

std::string OpeningText(int64_t when) {
    struct tm parts {};
    if (!LocalParts(when, &parts)) return "";
    char text[32];
    snprintf(text, sizeof text, "%s %02d:%02d", kDayNames[(parts.tm_wday + 6) % 7], parts.tm_hour, parts.tm_min);
    return text;
}

std::string OutsideHoursWords(int64_t opening) {
    if (opening == 0) return kOutsideHoursWords;
    return std::string(kOutsideHoursWords) + " \xc2\xb7 back " + OpeningText(opening);
}

}  // namespace grab

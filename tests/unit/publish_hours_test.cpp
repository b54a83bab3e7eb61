// Publishing hours: what is read and what is refused (naming the part),
// which local times fall inside, ranges across midnight and 24:00, and the
// next opening across the changes of the clocks.
#include "grab/publish_hours.h"

#include <gtest/gtest.h>

#include "local_zone.h"

namespace {

using testzone::Local;
using testzone::Utc;

// 2026-12-26 is a Saturday, 2026-12-28 a Monday.
struct InsideCase {
    const char* hours;
    const char* local;
    bool inside;
};

TEST(PublishHours, LocalTimesInsideAndOutside) {
    testzone::LocalZone zone;
    const InsideCase cases[] = {
        {"", "2026-12-27 03:00:00", true},
        {"  ", "2026-12-27 03:00:00", true},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-28 07:59:59", false},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-28 08:00:00", true},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-28 17:59:59", true},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-28 18:00:00", false},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-26 12:30:00", true},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-26 13:00:00", false},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-27 12:00:00", false},
        // Across midnight: into the next day, and from Sunday into Monday.
        {"Fri 22:00-06:00", "2026-12-25 21:59:00", false},
        {"Fri 22:00-06:00", "2026-12-25 23:00:00", true},
        {"Fri 22:00-06:00", "2026-12-26 05:59:00", true},
        {"Fri 22:00-06:00", "2026-12-26 06:00:00", false},
        {"Fri 22:00-06:00", "2026-12-26 23:00:00", false},
        {"Sun 22:00-02:00", "2026-12-28 01:00:00", true},
        {"Sun 22:00-02:00", "2026-12-28 02:00:00", false},
        // 24:00 ends the day.
        {"Mon 08:00-24:00", "2026-12-28 23:59:59", true},
        {"Mon 08:00-24:00", "2026-12-29 00:00:00", false},
        {"Mon 00:00-24:00", "2026-12-28 00:00:00", true},
        // Days alone, times alone, lists, wrapping ranges, any case, blanks.
        {"Sat", "2026-12-26 23:59:00", true},
        {"Sat", "2026-12-27 00:00:00", false},
        {"08:00-09:00", "2026-12-27 08:30:00", true},
        {"08:00-09:00", "2026-12-27 09:30:00", false},
        {"Mon,Wed-Thu 10:00-11:00", "2026-12-28 10:15:00", true},
        {"Mon,Wed-Thu 10:00-11:00", "2026-12-29 10:15:00", false},
        {"Mon,Wed-Thu 10:00-11:00", "2026-12-31 10:15:00", true},
        {"Fri-Mon 10:00-11:00", "2026-12-27 10:15:00", true},
        {"Fri-Mon 10:00-11:00", "2026-12-29 10:15:00", false},
        {"sat 9:00-13:00", "2026-12-26 09:00:00", true},
        {"Mon 08:00-09:00, 12:00-13:00", "2026-12-28 12:30:00", true},
        {"Mon 08:00-09:00, 12:00-13:00", "2026-12-28 10:00:00", false},
        {" Mon - Fri  08:00 - 18:00 ;; ", "2026-12-29 09:00:00", true},
    };
    for (const InsideCase& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + " at " + c.local);
        grab::HoursParse parsed = grab::ParsePublishHours(c.hours);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(grab::InsideHours(parsed.hours, Local(c.local)), c.inside);
    }
}

struct BadCase {
    const char* hours;
    const char* named;  // what the message must quote
};

TEST(PublishHours, AValueThatCannotBeReadIsRefusedNamingTheBadPart) {
    const BadCase cases[] = {
        {"Mon-Fri 8-18", "\"8\" is no time"},
        {"Mo 08:00-18:00", "\"Mo\" is no day"},
        {"Mon-Fry 08:00-18:00", "\"Fry\" is no day"},
        {"Mon-Fri-Sat 08:00-18:00", "\"Mon-Fri-Sat\""},
        {"Mon-Fri 08:00-18:00; Sat 09:00-25:00", "\"25:00\" is no time"},
        {"Sat 09:00-13:60", "\"13:60\""},
        {"Sat 24:00-02:00", "\"24:00\" is no time from 00:00 to 23:59"},
        {"Sat 24:30", "\"24:30\""},
        {"Sun 10:00-10:00", "\"10:00-10:00\" ends where it begins"},
        {"Mon 08:00", "\"08:00\" is no range"},
        {"Mon 08:00-09:00-10:00", "\"08:00-09:00-10:00\" is no range"},
        {"Mon 08:00-", "\"\" is no time"},
        {"Mon 0800-1800", "\"0800\" is no time"},
        {"Mon, 08:00-09:00", "\"\" is no day"},
        {"weekdays 08:00-18:00", "\"weekdays\" is no day"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.hours);
        grab::HoursParse parsed = grab::ParsePublishHours(c.hours);
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.rfind("Publish hours: ", 0), 0u) << parsed.error;
        EXPECT_TRUE(parsed.hours.Unlimited());
    }
    // The part is quoted whole, so one knows which of several it was.
    EXPECT_NE(grab::ParsePublishHours("Mon-Fri 08:00-18:00; Sat 09:00-25:00").error.find("in \"Sat 09:00-25:00\""),
              std::string::npos);
}

struct OpeningCase {
    const char* hours;
    const char* now;      // local
    const char* opening;  // UTC, as the instant it must be
    const char* words;
};

TEST(PublishHours, TheNextOpeningIsAtItsWallClockTimeAcrossChangesOfTheClocks) {
    testzone::LocalZone zone;
    const OpeningCase cases[] = {
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-25 18:00:00", "2026-12-26 08:00:00",
         "Outside publishing hours \xc2\xb7 back Sat 09:00"},
        {"Mon-Fri 08:00-18:00; Sat 09:00-13:00", "2026-12-26 13:00:00", "2026-12-28 07:00:00",
         "Outside publishing hours \xc2\xb7 back Mon 08:00"},
        {"Mon-Fri 08:00-18:00", "2026-12-28 07:00:00", "2026-12-28 07:00:00",
         "Outside publishing hours \xc2\xb7 back Mon 08:00"},
        // Summer time begins on Sunday 2027-03-28: Monday 08:00 is 06:00 UTC.
        {"Mon-Fri 08:00-18:00", "2027-03-26 18:00:00", "2027-03-29 06:00:00",
         "Outside publishing hours \xc2\xb7 back Mon 08:00"},
        // and ends on Sunday 2027-10-31: Monday 08:00 is 07:00 UTC again.
        {"Mon-Fri 08:00-18:00", "2027-10-29 18:00:00", "2027-11-01 07:00:00",
         "Outside publishing hours \xc2\xb7 back Mon 08:00"},
        // An opening on the day of the change itself, after it.
        {"Sun 06:00-08:00", "2027-03-28 01:00:00", "2027-03-28 04:00:00",
         "Outside publishing hours \xc2\xb7 back Sun 06:00"},
        {"Sun 06:00-08:00", "2027-10-31 01:00:00", "2027-10-31 05:00:00",
         "Outside publishing hours \xc2\xb7 back Sun 06:00"},
        // A week away: the same opening, a week on.
        {"Mon 08:00-09:00", "2026-12-28 09:00:00", "2027-01-04 07:00:00",
         "Outside publishing hours \xc2\xb7 back Mon 08:00"},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + " at " + c.now);
        grab::HoursParse parsed = grab::ParsePublishHours(c.hours);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        const int64_t now = Local(c.now);
        ASSERT_FALSE(grab::InsideHours(parsed.hours, now));
        const int64_t opening = grab::NextOpening(parsed.hours, now);
        EXPECT_EQ(opening, Utc(c.opening));
        EXPECT_TRUE(grab::InsideHours(parsed.hours, opening));
        EXPECT_FALSE(grab::InsideHours(parsed.hours, opening - 1));
        EXPECT_EQ(grab::OutsideHoursWords(opening), c.words);
    }
}

TEST(PublishHours, InsideFollowsTheWallClockOnTheNightTheClocksChange) {
    testzone::LocalZone zone;
    grab::HoursParse parsed = grab::ParsePublishHours("Sun 03:00-04:00");
    ASSERT_TRUE(parsed.ok);
    // 2027-03-28: 01:59:59 CET is followed by 03:00:00 CEST.
    EXPECT_FALSE(grab::InsideHours(parsed.hours, Utc("2027-03-28 00:59:59")));
    EXPECT_TRUE(grab::InsideHours(parsed.hours, Utc("2027-03-28 01:00:00")));
    EXPECT_TRUE(grab::InsideHours(parsed.hours, Utc("2027-03-28 01:59:59")));
    EXPECT_FALSE(grab::InsideHours(parsed.hours, Utc("2027-03-28 02:00:00")));
    // 2027-10-31: 02:00-03:00 comes twice; 03:00 local is 02:00 UTC.
    EXPECT_FALSE(grab::InsideHours(parsed.hours, Utc("2027-10-31 01:59:59")));
    EXPECT_TRUE(grab::InsideHours(parsed.hours, Utc("2027-10-31 02:00:00")));
}

TEST(PublishHours, AlwaysOpenHasNoOpening) {
    testzone::LocalZone zone;
    EXPECT_EQ(grab::NextOpening(grab::PublishHours{}, Local("2026-12-28 08:00:00")), 0);
    EXPECT_EQ(grab::OutsideHoursWords(0), "Outside publishing hours");
}

}  // namespace

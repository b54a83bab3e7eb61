// When a frame of the cast counts as tied to sway's tree readings: made
// between two readings, or before them on a screen that has kept still.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/wayland/frame_tie.h"

namespace {

using platform::wayland::FrameStamp;
using platform::wayland::FrameTie;

struct TieCase {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> readings;  // sent, answered (ms after the start)
    FrameStamp frame;                                    // arrival ms after the start
    int64_t now;
    bool tied;
};

TEST(FrameTie, TiedBetweenReadingsOrOnAStillScreen) {
    const TieCase cases[] = {
        {"no frame yet", {{0, 1}, {20, 21}}, {0, 0}, 30, false},
        {"no reading yet", {}, {1, -5000}, 0, false},
        {"made after the first reading, read again after it came", {{0, 1}, {500, 501}}, {7, 200}, 501, true},
        {"arrived but not read since", {{0, 1}, {150, 151}}, {7, 200}, 201, false},
        {"arrived too soon after the first reading: maybe made before it", {{0, 1}, {80, 81}}, {7, 60}, 81, false},
        {"made before the readings, a new frame could still be on its way", {{0, 1}, {300, 301}}, {7, -900}, 301,
         false},
        {"made long before the readings, but the first is too fresh to vouch", {{0, 1}, {300, 301}}, {7, -5000}, 301,
         false},
        {"made long before, a reading old enough since: the screen kept still", {{0, 1}, {400, 401}}, {7, -5000},
         401, true},
        {"made just before the readings: still after a period and the lateness", {{0, 1}, {1400, 1401}}, {7, -5},
         1401, true},
        {"made just before the readings, waited too little", {{0, 1}, {1300, 1301}}, {7, -5}, 1301, false},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameTie tie(0);
        for (auto [sent, answered] : c.readings) tie.TreeRead(sent, answered);
        EXPECT_EQ(tie.Tied(c.frame, c.now), c.tied);
    }
}

TEST(FrameTie, GivesUpAfterItsTime) {
    FrameTie tie(1000);
    EXPECT_FALSE(tie.GivenUp(1000 + FrameTie::kGiveUpMs - 1));
    EXPECT_TRUE(tie.GivenUp(1000 + FrameTie::kGiveUpMs));
}

}  // namespace

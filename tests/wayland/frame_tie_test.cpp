// When a frame of the cast counts as tied to sway's tree readings, and which
// readings then show what it may show: made between two readings (sway's
// tree running up to kTreeAheadMs ahead of the screen), or before them on a
// screen that has kept still since.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/wayland/frame_tie.h"
#include "platform/wayland/sway_windows.h"

namespace {

using platform::wayland::FrameStamp;
using platform::wayland::FrameTie;
using platform::wayland::ReadingRange;

// Readings every 10 ms from `from` to `to` (ms after the start), each
// answered 2 ms after it was sent.
std::vector<std::pair<int64_t, int64_t>> Every10(int64_t from, int64_t to) {
    std::vector<std::pair<int64_t, int64_t>> readings;
    for (int64_t t = from; t <= to; t += 10) readings.push_back({t, t + 2});
    return readings;
}

struct TieCase {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> readings;  // sent, answered
    FrameStamp frame;
    int64_t now;
    bool tied;
    ReadingRange range;
};

TEST(FrameTie, TiedBetweenReadingsOrOnAStillScreen) {
    constexpr int64_t ahead = FrameTie::kTreeAheadMs, drawing = FrameTie::kDrawingMs;
    constexpr int64_t latency = FrameTie::kLatencyMs;
    const TieCase cases[] = {
        {"no frame yet", Every10(0, 100), {0, 0, 0}, 102, false, {}},
        {"no reading yet", {}, {1, -5000, 0}, 0, false, {}},
        {"made late enough, read since: from the last reading before the tree could show it",
         Every10(0, 600), {7, 500, 499}, 602, true, {(499 - drawing - ahead - 2) / 10, 50}},
        {"making time not told: its arrival less the latency", Every10(0, 600), {7, 500, 0}, 602, true,
         {(500 - latency - ahead - 2) / 10, 50}},
        {"arrived but not read since", Every10(0, 490), {7, 500, 499}, 492, false, {}},
        {"made too soon after the first reading: the tree may have shown it before", Every10(0, 400), {7, 200, 199},
         402, false, {}},
        {"made just before the readings, a new frame could still be on its way", Every10(0, 300), {7, -900, -901},
         302, false, {}},
        {"made long before, the first reading too fresh to vouch for the still screen", Every10(0, 600),
         {7, -5000, -5001}, 602, false, {}},
        {"made long before, a reading old enough since: every reading from it on", Every10(0, 700),
         {7, -5000, -5001}, 702, true, {0, 70}},
        {"made just before the readings: still only after a period, the lateness and the tree's lead",
         Every10(0, 1700), {7, -5, -6}, 1702, true, {0, 170}},
        {"made just before the readings, waited too little", Every10(0, 1500), {7, -5, -6}, 1502, false, {}},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameTie tie(0);
        for (auto [sent, answered] : c.readings) tie.TreeRead(sent, answered);
        ReadingRange range{999, 999};
        ASSERT_EQ(tie.Readings(c.frame, c.now, &range), c.tied);
        ASSERT_EQ(tie.Tied(c.frame, c.now), c.tied);
        if (!c.tied) continue;
        EXPECT_EQ(range.first, c.range.first);
        EXPECT_EQ(range.last, c.range.last);
    }
}

TEST(FrameTie, GivesUpAfterItsTime) {
    FrameTie tie(1000);
    EXPECT_FALSE(tie.GivenUp(1000 + FrameTie::kGiveUpMs - 1));
    EXPECT_TRUE(tie.GivenUp(1000 + FrameTie::kGiveUpMs));
}

// A window's places in readings one after the other: each place, and the
// span between two places in a row, which a dragged window passed through.
TEST(SwayReadings, EveryPlaceAndTheWayBetweenThem) {
    using platform::ClientArea;
    using platform::WindowRecord;
    using platform::wayland::SwayReading;
    auto window = [](int x, int y) {
        WindowRecord w;
        w.windowClass = "Vault";
        w.area = ClientArea{x, y, 100, 50};
        return w;
    };
    SwayReading a{{window(0, 0), window(500, 500)}, {7, 8}};
    SwayReading b{{window(40, 10), window(500, 500)}, {7, 8}};
    SwayReading c{{window(500, 500), window(30, 300)}, {8, 7}};
    std::vector<WindowRecord> listed = platform::wayland::WindowsOfReadings({&a, &a, &b, &c});
    std::vector<std::vector<int>> areas;
    for (const WindowRecord& w : listed) areas.push_back({w.area.x, w.area.y, w.area.width, w.area.height});
    const std::vector<std::vector<int>> expected = {
        {0, 0, 100, 50},   {500, 500, 100, 50},                        // a, once though read twice
        {40, 10, 100, 50}, {0, 0, 140, 60},     {500, 500, 100, 50},  // b: 7 moved
        {500, 500, 100, 50}, {30, 300, 100, 50}, {30, 10, 110, 340},  // c: 7 moved again, 8 still
    };
    EXPECT_EQ(areas, expected);
}

}  // namespace

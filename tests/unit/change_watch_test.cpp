// Which rows a frame may have changed and when it is coded whole, from
// the damage a screen reports, the caption's line and the covers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grab/change_watch.h"
#include "tests/fakes/fake_screen.h"

namespace {

using grab::ChangeWatch;
using platform::ClientArea;
using platform::RowSpan;

// A screen whose damage the test sets; `tells` false: it cannot tell.
class DamagedScreen : public fakes::FakeScreen {
public:
    DamagedScreen() : FakeScreen(400, 300) {}
    bool TakeChangedAreas(std::vector<ClientArea>* areas) override {
        ++takes;
        *areas = damage;
        damage.clear();
        return tells;
    }
    std::vector<ClientArea> damage;
    bool tells = true;
    int takes = 0;
};

bool Covers(const std::vector<RowSpan>& spans, int first, int count) {
    for (const RowSpan& s : spans)
        if (s.first <= first && s.first + s.count >= first + count) return true;
    return false;
}

class ChangeWatchTest : public testing::Test {
protected:
    ChangeWatchTest() {
        frame.area = {50, 40, 200, 160};
        frame.now = 1000;
        frame.intervalSeconds = 5;
    }
    // Plans the next frame five seconds on and publishes it.
    ChangeWatch::Plan Next(bool publish = true, bool missed = false) {
        frame.now += 5;
        ChangeWatch::Plan plan = watch.PlanScreenFrame(screen, frame);
        if (publish) watch.Published(missed);
        return plan;
    }
    DamagedScreen screen;
    ChangeWatch watch;
    ChangeWatch::ScreenFrame frame;
};

TEST_F(ChangeWatchTest, DamageIsTakenInTheFramesRowsWithTheCaptionAndSamples) {
    EXPECT_TRUE(Next().damage.whole);
    frame.caption = {140, 39};
    frame.captionPlace = 1;
    EXPECT_TRUE(Next().damage.whole) << "the caption appeared";
    // Root coordinates: rows 100..109 of the root are rows 60..69 of the frame;
    // an area beside the frame and one above it do not count.
    screen.damage = {{60, 100, 30, 10}, {300, 120, 40, 40}, {60, 0, 10, 20}};
    ChangeWatch::Plan plan = Next();
    EXPECT_FALSE(plan.damage.whole);
    EXPECT_TRUE(plan.damage.known);
    EXPECT_TRUE(Covers(plan.damage.damaged, 60, 10));
    EXPECT_TRUE(Covers(plan.damage.damaged, 140, 20)) << "the caption's line";
    EXPECT_FALSE(Covers(plan.damage.damaged, 0, 1));
    EXPECT_FALSE(Covers(plan.damage.damaged, 80, 1)) << "beside the frame is not in it";
    ASSERT_EQ(plan.damage.sampled.size(), 2u);
    EXPECT_TRUE(plan.copyRows);
    for (const RowSpan& s : plan.damage.sampled) EXPECT_TRUE(Covers(plan.rows, s.first, s.count));
    for (const RowSpan& s : plan.damage.damaged) EXPECT_TRUE(Covers(plan.rows, s.first, s.count));
    // The samples move on.
    ChangeWatch::Plan later = Next();
    EXPECT_NE(later.damage.sampled[0].first, plan.damage.sampled[0].first);
}

TEST_F(ChangeWatchTest, CoversThatMoveOrGoCountWhereTheyWereAndAre) {
    frame.covers = {{60, 100, 20, 20}};
    Next();
    EXPECT_FALSE(Covers(Next().damage.damaged, 60, 20)) << "a cover that stays is no change";
    frame.covers = {{60, 150, 20, 20}};
    ChangeWatch::Plan moved = Next();
    EXPECT_TRUE(Covers(moved.damage.damaged, 60, 20));
    EXPECT_TRUE(Covers(moved.damage.damaged, 110, 20));
    frame.covers.clear();
    EXPECT_TRUE(Covers(Next().damage.damaged, 110, 20)) << "a cover that went";
}

TEST_F(ChangeWatchTest, WhenAFrameIsCodedWhole) {
    Next();
    ASSERT_FALSE(Next().damage.whole);
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the area moved", [&] { frame.area.x += 1; }},
        {"the area grew", [&] { frame.area.height += 16; }},
        {"the caption's place", [&] { frame.captionPlace = 0; }},
        {"a gap of cycles", [&] { frame.now += 20; }},
        {"the clock went back", [&] { frame.now -= 100; }},
        {"minutes since the last whole frame, cycle after cycle",
         [&] {
             // The frame after these is the 36th since the last whole one.
             for (int i = 0; i < grab::kWholeFrameSeconds / 5 - 5; ++i) ASSERT_FALSE(Next().damage.whole) << i;
         }},
        {"the last frame was not published", [&] { Next(false); }},
        {"the last frame's sample found a change", [&] { Next(true, true); }},
        {"the last frame was not the screen's", [&] { watch.PlanOtherFrame(screen, frame.now); watch.Published(false); }},
        {"grabbing started again", [&] { watch.Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Minutes on as steps of one interval, so only this case counts.
        for (int i = 0; i < 3; ++i) Next();
        ASSERT_FALSE(Next().damage.whole);
        c.change();
        EXPECT_TRUE(Next().damage.whole);
    }
}

TEST_F(ChangeWatchTest, AScreenThatCannotTellHasEveryRowCompared) {
    screen.tells = false;
    Next();
    ChangeWatch::Plan plan = Next();
    EXPECT_FALSE(plan.damage.whole);
    EXPECT_FALSE(plan.damage.known);
    EXPECT_FALSE(plan.copyRows);
    // Asked before every copy, so nothing falls between two reports.
    EXPECT_EQ(screen.takes, 2);
}

}  // namespace

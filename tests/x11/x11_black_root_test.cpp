// In a Wayland session the X root can be XWayland's own, all black: the X
// backend refuses such a frame and says that a portal is needed, rather
// than publish black. Elsewhere a black screen is a picture like any other.
#include <gtest/gtest.h>

#include "process/session_type.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

struct BlackRootCase {
    const char* name;
    bool refuse;
    bool paintSomething;  // one non-black pixel
    int result;           // of the capture
    bool told;            // the no-portal message comes
};

const BlackRootCase kCases[] = {
    {"RefusedWhenAllBlack", true, false, 1, true},
    {"KeptWhenOnePixelIsNot", true, true, 0, false},
    {"KeptOutsideAWaylandSession", false, false, 0, false},
};

class BlackRootTest : public XServerTest, public testing::WithParamInterface<std::tuple<int, BlackRootCase>> {
protected:
    BlackRootTest() { depth = std::get<0>(GetParam()); }
};

TEST_P(BlackRootTest, WholeScreen) {
    const BlackRootCase& c = std::get<1>(GetParam());
    // Xvfb is no XWayland and the tests run outside a Wayland session.
    EXPECT_FALSE(screen->RefusesBlackRoot());
    painter->Fill(painter->root(), 0, 0, width, height, painter->Pixel(0, 0, 0));
    if (c.paintSomething) painter->Fill(painter->root(), width - 1, height - 1, 1, 1, painter->Pixel(0, 0, 255));
    painter->Sync();
    screen->RefuseBlackRoot(c.refuse);
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    EXPECT_EQ(Capture(inputs), c.result);
    EXPECT_EQ(frame.bitmap != nullptr, c.result == 0);
    platform::GrabEvents events = screen->TakeGrabEvents();
    EXPECT_EQ(events.failure, c.told ? platform::kNoScreenCastPortalMessage : "");
    // Told once.
    EXPECT_EQ(screen->TakeGrabEvents().failure, "");
}

INSTANTIATE_TEST_SUITE_P(Depths, BlackRootTest, testing::Combine(testing::Values(8, 16, 24), testing::ValuesIn(kCases)),
                         [](const testing::TestParamInfo<std::tuple<int, BlackRootCase>>& info) {
                             return std::string(std::get<1>(info.param).name) + "_depth" +
                                    std::to_string(std::get<0>(info.param));
                         });

}  // namespace
}  // namespace x11test

// The error trap waits on the server only while something sent is still
// unanswered: every error inside the trap is still caught, none from
// before or after it is, and a trap after an answered request costs no
// round trip.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include "platform/x11/error_trap.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

using platform::x11::ErrorTrap;

int handledElsewhere = 0;
int CountingHandler(Display*, XErrorEvent*) {
    ++handledElsewhere;
    return 0;
}

// A window id no client holds: mapping it raises BadWindow and has no reply.
constexpr Window kNoSuchWindow = 0x3fffffff;

class ErrorTrapTest : public XServerTest {
protected:
    void SetUp() override {
        XServerTest::SetUp();
        display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr);
        handledElsewhere = 0;
        previous = XSetErrorHandler(&CountingHandler);
    }
    void TearDown() override {
        XSetErrorHandler(previous);
        if (display) XCloseDisplay(display);
    }
    // A request with a reply: when it returns, all before it is answered.
    void AskGeometry() {
        Window root = None;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, d = 0;
        XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &w, &h, &border, &d);
    }

    Display* display = nullptr;
    XErrorHandler previous = nullptr;
};

TEST_F(ErrorTrapTest, CatchesErrorsOfRequestsWithAndWithoutReplies) {
    {
        ErrorTrap trap(display);
        XMapWindow(display, kNoSuchWindow);  // unanswered when Failed() is asked
        EXPECT_TRUE(trap.Failed());
    }
    {
        ErrorTrap trap(display);
        XMapWindow(display, kNoSuchWindow);
        AskGeometry();  // answered: the error was read before the reply
        EXPECT_TRUE(trap.Failed());
    }
    {
        ErrorTrap trap(display);
        AskGeometry();
        EXPECT_FALSE(trap.Failed());
    }
    EXPECT_EQ(handledElsewhere, 0);
}

TEST_F(ErrorTrapTest, ErrorsBeforeAndAfterTheTrapAreNotItsOwn) {
    XMapWindow(display, kNoSuchWindow);  // still in flight when the trap opens
    {
        ErrorTrap trap(display);
        EXPECT_EQ(handledElsewhere, 1);
        EXPECT_FALSE(trap.Failed());
        // Left unasked: closing the trap must still take this error.
        XMapWindow(display, kNoSuchWindow);
    }
    XSync(display, False);
    EXPECT_EQ(handledElsewhere, 1);
}

TEST_F(ErrorTrapTest, NoRoundTripWhenEverythingSentIsAnswered) {
    AskGeometry();
    const unsigned long before = NextRequest(display);
    {
        ErrorTrap trap(display);
        EXPECT_FALSE(trap.Failed());
    }
    EXPECT_EQ(NextRequest(display), before);
    // One request with no reply: the trap must ask the server once.
    XMapWindow(display, kNoSuchWindow);
    {
        ErrorTrap trap(display);
        EXPECT_EQ(handledElsewhere, 1);
    }
    EXPECT_GT(NextRequest(display), before + 1);
}

}  // namespace
}  // namespace x11test

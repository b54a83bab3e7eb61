// Which backend the capture uses follows the session's variables.
#include <gtest/gtest.h>

#include "process/session_type.h"

TEST(SessionType, WaylandWhenEitherVariableSaysSo) {
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    } cases[] = {
        {nullptr, nullptr, false},      {"", "", false},         {nullptr, "x11", false},
        {nullptr, "tty", false},        {"wayland-0", nullptr, true}, {"wayland-1", "x11", true},
        {nullptr, "wayland", true},     {"", "wayland", true},   {nullptr, "Wayland", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::IsWaylandSession(c.waylandDisplay, c.sessionType), c.wayland)
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " / " << (c.sessionType ? c.sessionType : "(unset)");
    }
}

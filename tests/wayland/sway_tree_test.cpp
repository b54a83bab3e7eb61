// The focused window found in sway's tree, in its output's coordinates.
#include <gtest/gtest.h>

#include "platform/wayland/sway_focus.h"

namespace {

// An output at x 1920 holding a tiled window and a floating one.
std::string Tree(bool tiledFocused, bool floatingFocused, bool workspaceFocused) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    return std::string(R"({"type":"root","focused":false,"rect":{"x":0,"y":0,"width":3840,"height":1080},
      "nodes":[{"type":"output","name":"HEADLESS-2","focused":false,
        "rect":{"x":1920,"y":0,"width":1920,"height":1080},
        "nodes":[{"type":"workspace","focused":)") + b(workspaceFocused) + R"(,
          "rect":{"x":1920,"y":0,"width":1920,"height":1080},
          "nodes":[{"type":"con","pid":10,"focused":)" + b(tiledFocused) + R"(,
            "rect":{"x":1920,"y":0,"width":960,"height":1080},
            "window_rect":{"x":2,"y":25,"width":956,"height":1053}}],
          "floating_nodes":[{"type":"floating_con","pid":11,"focused":)" + b(floatingFocused) + R"(,
            "rect":{"x":2520,"y":300,"width":436,"height":336},
            "window_rect":{"x":0,"y":0,"width":436,"height":336}}]}]}]})";
}

TEST(SwayTree, FocusedWindowInItsOutputsCoordinates) {
    struct Case {
        const char* name;
        bool tiled, floating, workspace;
        bool found;
        platform::ClientArea area;
    } cases[] = {
        {"tiled, without its title bar and border", true, false, false, true, {2, 25, 956, 1053}},
        {"floating", false, true, false, true, {600, 300, 436, 336}},
        {"an empty workspace is no window", false, false, true, false, {}},
        {"nothing focused", false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ClientArea area{-1, -1, -1, -1};
        ASSERT_EQ(platform::wayland::FocusedWindowInTree(Tree(c.tiled, c.floating, c.workspace), &area), c.found);
        if (!c.found) continue;
        EXPECT_EQ(area.x, c.area.x);
        EXPECT_EQ(area.y, c.area.y);
        EXPECT_EQ(area.width, c.area.width);
        EXPECT_EQ(area.height, c.area.height);
    }
}

TEST(SwayTree, NotJsonFindsNothing) {
    platform::ClientArea area;
    EXPECT_FALSE(platform::wayland::FocusedWindowInTree("", &area));
    EXPECT_FALSE(platform::wayland::FocusedWindowInTree("{\"type\":", &area));
    EXPECT_FALSE(platform::wayland::FocusedWindowInTree("[1,2]", &area));
}

}  // namespace

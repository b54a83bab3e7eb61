// The focused window found in sway's tree, in its output's coordinates.
#include <gtest/gtest.h>

#include "platform/wayland/sway_focus.h"
#include "platform/wayland/sway_windows.h"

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

// Every visible window with its names, frame included, in its output's
// coordinates: native ones by app id, XWayland ones by their X names.
TEST(SwayTree, WindowsWithTheirNamesAndWholeRectangles) {
    const std::string tree = R"({"type":"root","rect":{"x":0,"y":0,"width":3840,"height":1080},
      "nodes":[{"type":"output","rect":{"x":1920,"y":0,"width":1920,"height":1080},
        "nodes":[{"type":"workspace","rect":{"x":1920,"y":0,"width":1920,"height":1080},
          "nodes":[{"type":"con","pid":10,"focused":true,"visible":true,"name":"Vault","app_id":"org.keepassxc",
            "rect":{"x":1920,"y":0,"width":960,"height":1080}},
            {"type":"con","pid":12,"visible":false,"name":"Behind a tab","app_id":"foot",
            "rect":{"x":2880,"y":0,"width":960,"height":1080}}],
          "floating_nodes":[{"type":"floating_con","pid":11,"visible":true,"name":"New mail",
            "window_properties":{"class":"Dunst","instance":"dunst","window_type":"notification"},
            "rect":{"x":3500,"y":20,"width":300,"height":80}}]}]}]})";
    std::vector<platform::WindowRecord> windows;
    ASSERT_TRUE(platform::wayland::WindowsInTree(tree, &windows));
    ASSERT_EQ(windows.size(), 2u) << "the one behind a tab is not on the screen";
    EXPECT_EQ(windows[0].windowClass, "org.keepassxc");
    EXPECT_EQ(windows[0].instance, "org.keepassxc");
    EXPECT_EQ(windows[0].title, "Vault");
    EXPECT_TRUE(windows[0].foreground);
    EXPECT_FALSE(windows[0].notification);
    EXPECT_EQ(windows[0].area.x, 0);
    EXPECT_EQ(windows[0].area.width, 960);
    EXPECT_EQ(windows[1].windowClass, "Dunst");
    EXPECT_EQ(windows[1].instance, "dunst");
    EXPECT_TRUE(windows[1].notification);
    EXPECT_FALSE(windows[1].foreground);
    EXPECT_EQ(windows[1].area.x, 1580);
    EXPECT_EQ(windows[1].area.y, 20);
    EXPECT_NE(windows[0].client, windows[1].client);
}

// An answer that is not sway's tree lists nothing: taken for a tree, it
// would say no window is on the screen and publish them all.
TEST(SwayTree, AnswersThatAreNoTreeAreRefused) {
    for (const char* answer : {"", "{\"type\":", "[1,2]", "{}", "{\"success\":true}", "\"root\"",
                               "{\"type\":\"output\",\"nodes\":[]}"}) {
        SCOPED_TRACE(answer);
        std::vector<platform::WindowRecord> windows;
        EXPECT_FALSE(platform::wayland::WindowsInTree(answer, &windows));
    }
    std::vector<platform::WindowRecord> windows;
    EXPECT_TRUE(platform::wayland::WindowsInTree("{\"type\":\"root\",\"nodes\":[]}", &windows));
    EXPECT_TRUE(windows.empty());
}

}  // namespace

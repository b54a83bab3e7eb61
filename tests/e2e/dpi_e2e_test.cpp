// The panel follows the X server's resolution: at Xft.dpi 192 it is twice
// its size at 96, with every control inside the window. The screenshots
// stay in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "panel_fixture.h"

namespace e2e {

namespace {

struct Shot {
    int width = 0;
    int height = 0;
    std::string path;
};

// Number of distinct colours in a part of an image.
int Colours(const XSession& x, const std::string& image, int w, int h, int left, int top) {
    std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(left) + "+" +
                           std::to_string(top);
    std::string out = Run({"/usr/bin/convert", image, "-crop", geometry, "+repage", "-format", "%k", "info:"},
                          x.env());
    return std::atoi(out.c_str());
}

Shot PanelAt(int dpi) {
    TempDir dir;
    std::string home = dir.path() + "/home";
    // The factory settings with a page path of a user's own, so the
    // screenshots show no temporary folder.
    StoredSettings settings;
    settings.pagePath = "/home/ann/public_cam/cam.html";
    WriteFile(home + "/.config/quorvane/HKEY_USERS.reg", SettingsFileText(settings));
    XSession x(1280, 1024, 24, false, home);
    WriteFile(dir.path() + "/resources", "Xft.dpi: " + std::to_string(dpi) + "\n");
    Run({"xrdb", "-merge", dir.path() + "/resources"}, x.env());
    Process program({QUORVANE_EXE}, x.env(), dir.path() + "/program.log");
    Shot shot;
    unsigned long panel = x.WaitForWindow("Quorvane");
    EXPECT_NE(panel, 0u);
    if (!panel) return shot;
    // Give it time to draw: wait until the picture stops changing.
    shot.path = std::string(E2E_ARTIFACT_DIR) + "/panel-" + std::to_string(dpi) + "dpi.png";
    std::string last;
    WaitUntil([&] {
        Run({"/usr/bin/import", "-window", std::to_string(panel), shot.path}, x.env());
        std::string now = ReadFile(shot.path);
        bool same = !now.empty() && now == last;
        last = now;
        return same;
    }, kPatience, 0.3);
    XSession::Geometry g = x.WindowGeometry(panel);
    shot.width = g.width;
    shot.height = g.height;

    // Every control inside: the margins along the right and bottom edges
    // hold nothing but the window's background.
    int band = 3 * dpi / 96;
    EXPECT_EQ(Colours(x, shot.path, band, g.height, g.width - band, 0), 1) << "right edge at " << dpi;
    EXPECT_EQ(Colours(x, shot.path, g.width, band, 0, g.height - band), 1) << "bottom edge at " << dpi;
    EXPECT_EQ(Colours(x, shot.path, band, g.height, 0, 0), 1) << "left edge at " << dpi;
    EXPECT_EQ(Colours(x, shot.path, g.width, band, 0, 0), 1) << "top edge at " << dpi;

    x.Key("Escape");
    int status = -1;
    EXPECT_TRUE(program.Wait(kPatience, &status));
    EXPECT_EQ(status, 0);
    return shot;
}

TEST(Dpi, PanelAt192IsTwiceThePanelAt96) {
    Shot normal = PanelAt(96);
    Shot doubled = PanelAt(192);
    ASSERT_GT(normal.width, 300);
    ASSERT_GT(normal.height, 300);
    // The font's average width does not double exactly: 1 % across the panel.
    EXPECT_NEAR(doubled.width, 2 * normal.width, 3 + normal.width / 50);
    EXPECT_NEAR(doubled.height, 2 * normal.height, 3);
    std::cout << "96 dpi: " << normal.width << "x" << normal.height << ", 192 dpi: " << doubled.width << "x"
              << doubled.height << "\n";
}

// At 192 dpi GTK's chooser asks for more than a 1080-line screen; it is
// moved and shrunk into the work area, so Save and Cancel stay in reach.
TEST(Dpi, SaveChooserFitsTheScreenAt192) {
    TempDir dir;
    std::string home = dir.path() + "/home";
    std::filesystem::create_directories(home + "/.config");
    XSession x(1920, 1080, 24, true, home);
    WriteFile(dir.path() + "/resources", "Xft.dpi: 192\n");
    e2e::Run({"xrdb", "-merge", dir.path() + "/resources"}, x.env());
    Process program({QUORVANE_EXE}, x.env(), dir.path() + "/program.log");
    unsigned long panel = x.WaitForWindow("Quorvane");
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(x.Activate(panel));
    x.Key("alt+b");
    unsigned long chooser = x.WaitForActiveWindow("Save As");
    ASSERT_NE(chooser, 0u) << "no chooser";
    XSession::Geometry g;
    bool inside = WaitUntil([&] {
        g = x.WindowGeometry(chooser);
        return g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= 1920 && g.y + g.height <= 1080;
    }, kPatience, 0.2);
    x.Screenshot(std::string(E2E_ARTIFACT_DIR) + "/chooser-192dpi.png");
    EXPECT_TRUE(inside) << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
    std::cout << "chooser at 192 dpi: " << g.width << "x" << g.height << "+" << g.x << "+" << g.y << "\n";
    x.Key("Escape");
    ASSERT_TRUE(x.WaitForNoWindow("Save As"));
    ASSERT_TRUE(x.WaitUntilActive(panel));
    x.Key("Escape");
    int status = -1;
    EXPECT_TRUE(program.Wait(kPatience, &status));
}

// A small screen at a high resolution: the scale steps down until the
// panel and every dialog fit, frame and all, so Start, Close, OK and the
// status line stay in reach.
TEST(Dpi, PanelAndDialogsFitASmallScreenAt192) {
    constexpr int kWidth = 1024, kHeight = 600;
    TempDir dir;
    std::string home = dir.path() + "/home";
    StoredSettings settings;
    settings.pagePath = "/home/ann/public_cam/cam.html";
    WriteFile(home + "/.config/quorvane/HKEY_USERS.reg", SettingsFileText(settings));
    XSession x(kWidth, kHeight, 24, true, home);
    WriteFile(dir.path() + "/resources", "Xft.dpi: 192\n");
    e2e::Run({"xrdb", "-merge", dir.path() + "/resources"}, x.env());
    Process program({QUORVANE_EXE}, x.env(), dir.path() + "/program.log");
    unsigned long panel = x.WaitForWindow("Quorvane");
    ASSERT_NE(panel, 0u);
    ASSERT_TRUE(x.Activate(panel));
    auto inside = [&](const XSession::Geometry& g) {
        return g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= kWidth && g.y + g.height <= kHeight;
    };
    auto text = [](const XSession::Geometry& g) {
        return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
               std::to_string(g.y);
    };
    const XSession::Geometry p = x.WindowGeometry(panel);
    x.Screenshot(std::string(E2E_ARTIFACT_DIR) + "/small-screen-panel.png");
    EXPECT_TRUE(inside(p)) << text(p);
    // Still larger than at 96 dpi: a smaller step, not the smallest scale.
    EXPECT_GT(p.height, 266 * 13 / 8 + 40) << text(p);

    // The dialogs, each over the panel; the Upload button's middle in dialog units.
    struct Opening {
        const char* name;
        std::function<void()> open;
        const char* close;
    } openings[] = {
        // The rate's message box, while Browse has the focus: the rate edit is the eighth tab stop.
        {"quorvane", [&] { x.Key("Tab Tab Tab Tab Tab Tab Tab ctrl+a"); x.Type("4"); x.Key("Tab"); }, "Return"},
        {"About Quorvane", [&] { x.Key("F1"); }, "Escape"},
        {"Upload", [&] { x.ClickAt(panel, (209 + 22) * p.width / kPanelWidthUnits, (45 + 6) * p.height / kPanelHeightUnits); },
         "Escape"},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        o.open();
        unsigned long dialog = x.WaitForActiveWindow(o.name, panel);
        ASSERT_NE(dialog, 0u) << "it did not open";
        XSession::Geometry g;
        bool fits = WaitUntil([&] { return inside(g = x.WindowGeometry(dialog)); }, 2, 0.2);
        x.Screenshot(std::string(E2E_ARTIFACT_DIR) + "/small-screen-" + o.name + ".png");
        EXPECT_TRUE(fits) << text(g);
        x.Key(o.close);
        ASSERT_TRUE(x.WaitForNoWindow(o.name));
        ASSERT_TRUE(x.WaitUntilActive(panel));
    }
    x.Key("Escape");
    int status = -1;
    EXPECT_TRUE(program.Wait(kPatience, &status));
    EXPECT_EQ(status, 0);
}

}  // namespace

}  // namespace e2e

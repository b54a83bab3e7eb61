// The program as a user meets it: first start, grabbing into a web folder,
// the rate rule, Close against Escape, the About box, no display at all.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <filesystem>

#include "panel_fixture.h"

namespace e2e {

namespace {

// Width and height from a JPEG's first start-of-frame marker; false when
// the bytes are no JPEG.
bool JpegSize(const std::string& bytes, int* width, int* height) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    size_t i = 2;
    while (i + 9 < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) != 0xFF) return false;
        unsigned marker = static_cast<unsigned char>(bytes[i + 1]);
        size_t length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC3) {
            *height = (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
            *width = (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
            return true;
        }
        i += 2 + length;
    }
    return false;
}

struct FileStamp {
    ino_t inode = 0;
    struct timespec modified {};
    bool operator==(const FileStamp& o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp Stamp(const std::string& path) {
    struct stat st {};
    FileStamp s;
    if (stat(path.c_str(), &st) == 0) {
        s.inode = st.st_ino;
        s.modified = st.st_mtim;
    }
    return s;
}

// The rate count as the settings file stores it ("User freq", 4 bytes).
std::string StoredRate(const std::string& settings) {
    size_t at = settings.find("\"User freq\"=");
    if (at == std::string::npos) return {};
    size_t end = settings.find('\n', at);
    return settings.substr(at + 12, end - at - 12);
}

using Panel = PanelTest;

TEST_F(Panel, FirstStartWritesTheDefaultsAndShowsThePanel) {
    ASSERT_FALSE(FileExists(settingsPath()));
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(settingsPath()); }, kPatience));
    std::string settings = ReadFile(settingsPath());
    EXPECT_NE(settings.find("\"Pathname\"=\"" + home() + "/Quorvane.html\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"Edit Title\"=\"Quorvane - Page Title\""), std::string::npos) << settings;
    struct stat st {};
    ASSERT_EQ(stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

// The settings folder holds what the program writes, the toolkit's
// preferences too; nothing new appears elsewhere in the home.
TEST_F(Panel, EveryFileOfTheProgramIsUnderItsOwnFolder) {
    auto files = [this] {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home()))
            if (!entry.is_directory()) out.push_back(entry.path().string());
        return out;
    };
    const std::vector<std::string> before = files();  // the window manager's own
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
    const std::string ours = home() + "/.config/quorvane/";
    for (const std::string& path : files()) {
        if (std::find(before.begin(), before.end(), path) != before.end()) continue;
        EXPECT_EQ(path.rfind(ours, 0), 0u) << path << " is outside the program's folder";
    }
    EXPECT_TRUE(FileExists(ours + ".fltk/fltk.org/fltk.prefs"));
}

TEST_F(Panel, LoadFailureIsToldBeforeThePanelOpens) {
    // A store with only some of its values: the load reports the rest.
    WriteFile(settingsPath(), "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"Edit Title\"=\"Only a title\"\n");
    StartProgram();
    ASSERT_NE(x_->WaitForActiveWindow("quorvane"), 0u);
    EXPECT_EQ(x_->FindWindow("Quorvane"), 0u);
    x_->Key("Return");
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Panel, GrabbingWritesThePageAndReplacesTheImageEachCycle) {
    WriteSettings(5);
    const std::string page = webDir() + "/cam.html";
    const std::string image = webDir() + "/Quorvane.jpg";
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("alt+g");

    // The first cycle begins a second after Start: page, then image.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(page) && FileExists(image); }, 8));
    int width = 0, height = 0;
    ASSERT_TRUE(WaitUntil([&] { return JpegSize(ReadFile(image), &width, &height); }, 3));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    const std::string pageText = ReadFile(page);
    EXPECT_NE(pageText.find("Quorvane.jpg"), std::string::npos);
    EXPECT_NE(pageText.find("Test page"), std::string::npos);
    const FileStamp pageStamp = Stamp(page);
    const FileStamp firstImage = Stamp(image);

    // Five seconds on, the next cycle replaces the image and leaves the page.
    ASSERT_TRUE(WaitUntil([&] { return !(Stamp(image) == firstImage); }, 9));
    ASSERT_TRUE(JpegSize(ReadFile(image), &width, &height));
    EXPECT_EQ(width, 1280);
    EXPECT_TRUE(Stamp(page) == pageStamp);
    EXPECT_EQ(ReadFile(page), pageText);

    // Close is locked while grabbing; after Stop it ends the program.
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(0.5), -1);
    x_->Key("alt+g");
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Panel, RateBelowTheMinimumIsCorrectedAndCloseStoresIt) {
    WriteSettings(20);
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    // Browse has the focus; the rate edit is the eighth tab stop.
    x_->Key("Tab Tab Tab Tab Tab Tab Tab");
    x_->Key("ctrl+a");
    x_->Type("4");
    x_->Key("Tab");
    ASSERT_NE(x_->WaitForActiveWindow("quorvane"), 0u) << "no rate message";
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane"));
    ASSERT_TRUE(x_->WaitUntilActive(panel));
    x_->Key("alt+c");
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_EQ(StoredRate(ReadFile(settingsPath())), "hex:05,00,00,00");
}

// The panel cannot be resized, so the window manager offers no maximise.
TEST_F(Panel, WindowManagerOffersNoMaximise) {
    WriteSettings(20);
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    std::string actions;
    WaitUntil([&] {
        actions = e2e::Run({"xprop", "-id", std::to_string(panel), "_NET_WM_ALLOWED_ACTIONS"}, x_->env());
        return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
    }, kPatience);
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
}

// The panel's pixels as RGB bytes, with the rows from `skipTop` to
// `skipBottom` (dialog units of the panel's height) painted over: a control
// the box's handler changes on purpose.
std::string PanelPixels(const XSession& x, unsigned long panel, const std::string& shot, int skipTop = 0,
                        int skipBottom = 0) {
    Run({"/usr/bin/import", "-window", std::to_string(panel), shot}, x.env());
    XSession::Geometry g = x.WindowGeometry(panel);
    std::vector<std::string> convert = {"/usr/bin/convert", shot};
    if (skipBottom > skipTop) {
        int y0 = skipTop * g.height / kPanelHeightUnits, y1 = skipBottom * g.height / kPanelHeightUnits + 1;
        convert.insert(convert.end(), {"-fill", "black", "-draw",
                                       "rectangle 0," + std::to_string(y0) + " " + std::to_string(g.width) + "," +
                                           std::to_string(y1)});
    }
    convert.push_back("rgb:-");
    return Run(convert, x.env());
}

// A box over the panel and how it goes, and the rows its handler changes.
struct BoxOverPanel {
    const char* name;
    std::vector<std::string> before;  // keys that bring the panel to the state shown before the box
    std::vector<std::string> open;    // keys, then text typed, then keys that open the box
    std::string closeKey;
    const char* boxName;
    int skipTop, skipBottom;
    int dpi;
    bool noWebFolder = false;  // the first cycle fails, stops grabbing and tells
    int boxes = 1;             // one after the other
};

// From Browse to Start grabbing, the tenth tab stop.
const char* const kToStart = "Tab Tab Tab Tab Tab Tab Tab Tab Tab";

class AfterABox : public PanelTest, public ::testing::WithParamInterface<BoxOverPanel> {};

// Around a message box the handlers set the controls again and each is
// redrawn by itself, and the box's area is drawn again when it goes: every
// control, label and frame must come back pixel for pixel (a label that
// lost its colon, a text drawn twice over and turned bold).
TEST_P(AfterABox, EveryControlLooksAsBefore) {
    const BoxOverPanel& c = GetParam();
    WriteSettings(5);
    if (c.noWebFolder) std::filesystem::remove_all(webDir());
    // Each scale rounds the controls' places its own way.
    WriteFile(dir_.path() + "/resources", "Xft.dpi: " + std::to_string(c.dpi) + "\n");
    e2e::Run({"xrdb", "-merge", dir_.path() + "/resources"}, x_->env());
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    const std::string dir = E2E_ARTIFACT_DIR;
    const std::string name = std::string(c.name) + "-" + std::to_string(c.dpi);
    for (const std::string& keys : c.before) x_->Key(keys);
    std::string before;
    // Settled: two shots alike.
    WaitUntil([&] {
        std::string shot = PanelPixels(*x_, panel, dir + "/" + name + "-before.png", c.skipTop, c.skipBottom);
        bool same = shot == before;
        before = shot;
        return same;
    }, kPatience, 0.2);
    x_->Key(c.open[0]);
    if (c.open.size() > 1) x_->Type(c.open[1]);
    if (c.open.size() > 2) x_->Key(c.open[2]);
    unsigned long box = panel;
    for (int i = 0; i < c.boxes; ++i) {
        box = x_->WaitForActiveWindow(c.boxName, box);
        ASSERT_NE(box, 0u) << "no box " << i + 1;
        x_->Key(c.closeKey);
    }
    ASSERT_TRUE(x_->WaitForNoWindow(c.boxName));
    ASSERT_TRUE(x_->WaitUntilActive(panel));
    std::string after;
    // The panel may take a moment to draw again once the box is gone.
    WaitUntil([&] {
        after = PanelPixels(*x_, panel, dir + "/" + name + "-after.png", c.skipTop, c.skipBottom);
        return after == before;
    }, kPatience, 0.2);
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(after == before) << "the panel changed: see " << name << "-before.png, " << name << "-after.png";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, AfterABox,
    ::testing::Values(
        // Nothing changes: the whole panel.
        BoxOverPanel{"about", {}, {"F1"}, "Escape", "About Quorvane", 0, 0, 96},
        BoxOverPanel{"about", {}, {"F1"}, "Escape", "About Quorvane", 0, 0, 144},
        BoxOverPanel{"about", {}, {"F1"}, "Escape", "About Quorvane", 0, 0, 120},
        // The rate is corrected: all but its row, the focus in its field before and after.
        BoxOverPanel{"rate", {"Tab Tab Tab Tab Tab Tab Tab"}, {"ctrl+a", "4", "Tab"}, "Return", "quorvane", 174,
                     192, 96},
        BoxOverPanel{"rate", {"Tab Tab Tab Tab Tab Tab Tab"}, {"ctrl+a", "4", "Tab"}, "Return", "quorvane", 174,
                     192, 144},
        // A cycle fails: grabbing stops, the controls come back while the
        // box is up. All but the status line.
        BoxOverPanel{"cycle", {kToStart}, {"space"}, "Return", "quorvane", 226, 242, 96, true, 2},
        BoxOverPanel{"cycle", {kToStart}, {"space"}, "Return", "quorvane", 226, 242, 192, true, 2}),
    [](const ::testing::TestParamInfo<BoxOverPanel>& info) {
        return std::string(info.param.name) + std::to_string(info.param.dpi);
    });

TEST_F(Panel, ClickOnCloseWhileTheRateIsWrongFirstOnlyCorrectsIt) {
    WriteSettings(20);
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    x_->Key("Tab Tab Tab Tab Tab Tab Tab ctrl+a");
    x_->Type("4");
    // The middle of Close (210,208 50x14 in dialog units).
    XSession::Geometry g = x_->WindowGeometry(panel);
    int closeX = (210 + 25) * g.width / kPanelWidthUnits, closeY = (208 + 7) * g.height / kPanelHeightUnits;
    x_->ClickAt(panel, closeX, closeY);
    // The edit's focus handler tells first; that box takes the click.
    ASSERT_NE(x_->WaitForActiveWindow("quorvane"), 0u);
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane"));
    EXPECT_EQ(WaitForExit(1), -1) << "the click went on to Close";
    ASSERT_TRUE(x_->WaitUntilActive(panel));
    x_->ClickAt(panel, closeX, closeY);
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_EQ(StoredRate(ReadFile(settingsPath())), "hex:05,00,00,00");
}

TEST_F(Panel, EditsTakeNoMoreThanTheirLimit) {
    WriteSettings(20);
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("Tab ctrl+a");  // the title edit: 35 characters
    x_->Type(std::string(20, 'a') + std::string(20, 'b'));
    x_->Key("Tab Tab ctrl+a");  // the caption edit: 30 characters
    x_->Type(std::string(20, 'c') + std::string(20, 'd'));
    x_->Key("Tab");
    x_->Key("alt+c");
    ASSERT_EQ(WaitForExit(), 0);
    const std::string settings = ReadFile(settingsPath());
    EXPECT_NE(settings.find("\"Edit Title\"=\"" + std::string(20, 'a') + std::string(15, 'b') + "\""),
              std::string::npos)
        << settings;
    std::string caption = "\"Password\"=hex:";
    for (int i = 0; i < 30; ++i) caption += std::string(i ? "," : "") + (i < 20 ? "63" : "64");
    EXPECT_NE(settings.find(caption + "\n"), std::string::npos) << settings;
}

// Escape, and the close box (openbox closes on Alt+F4).
class CancelPath : public PanelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CancelPath, AfterAChangeStoresNothing) {
    WriteSettings(20);
    const std::string before = ReadFile(settingsPath());
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("Tab ctrl+a");
    x_->Type("Another title");
    x_->Key("Tab");
    x_->Key(GetParam());
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadFile(settingsPath()), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, CancelPath, ::testing::Values("Escape", "alt+F4"));

TEST_F(Panel, AboutBoxOpensFromF1AndFromTheRightClickMenu) {
    WriteSettings(20);
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);

    x_->Key("F1");
    ASSERT_NE(x_->WaitForActiveWindow("About Quorvane"), 0u);
    x_->Key("Return");  // OK is the default button
    ASSERT_TRUE(x_->WaitForNoWindow("About Quorvane"));
    ASSERT_TRUE(x_->WaitUntilActive(panel));

    // A spot of the panel with no control: the top left corner.
    x_->ClickAt(panel, 4, 4, 3);
    ASSERT_TRUE(WaitUntil([&] { return x_->CountPopups() > 0; }, kPatience, 0.1)) << "no menu";
    x_->Key("Down Return");
    ASSERT_NE(x_->WaitForActiveWindow("About Quorvane"), 0u);
    x_->Key("Escape");
    ASSERT_TRUE(x_->WaitForNoWindow("About Quorvane"));

    // The panel is still there and ends as usual.
    EXPECT_TRUE(program_->Running());
    ASSERT_TRUE(x_->Activate(panel));
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Panel, ImageThatCannotBeOpenedStopsGrabbingWithOneBoxAtATime) {
    // The page's folder is missing, so the image file cannot be opened.
    WriteSettings(5, "Test page", webDir() + "/missing/cam.html");
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    x_->Key("alt+g");
    unsigned long first = x_->WaitForActiveWindow("quorvane");
    ASSERT_NE(first, 0u);
    // Ticks keep coming while the writer's box is open; none opens another.
    bool piledUp = WaitUntil([&] { return x_->CountWindows("quorvane") > 1; }, 2.5, 0.2);
    EXPECT_FALSE(piledUp);
    x_->Key("Return");
    // Then "Failed to write image to disk".
    ASSERT_NE(x_->WaitForActiveWindow("quorvane", first), 0u);
    EXPECT_EQ(x_->CountWindows("quorvane"), 1);
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane"));
    EXPECT_FALSE(WaitUntil([&] { return x_->CountWindows("quorvane") > 0; }, 2.5, 0.2)) << "grabbing went on";
    // Grabbing stopped, so Close is usable again.
    ASSERT_TRUE(x_->WaitUntilActive(panel));
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Panel, EnterBrowsesUnlessAPushButtonHasTheFocus) {
    WriteSettings(20);
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    // Browse is the default button and has the focus.
    x_->Key("Return");
    ASSERT_NE(x_->WaitForActiveWindow("Save As"), 0u);
    x_->Key("ctrl+a");
    x_->Type(webDir() + "/other");  // no extension: the chooser adds ".html"
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("Save As"));
    ASSERT_TRUE(x_->WaitUntilActive(panel));
    // Ten tab stops on, Enter on the focused Close button closes.
    x_->Key("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab");
    x_->Key("Return");
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_NE(ReadFile(settingsPath()).find("\"Pathname\"=\"" + webDir() + "/other.html\""), std::string::npos);
}

TEST(NoDisplay, OneLineOnStderrAndAFailureStatus) {
    TempDir dir;
    int status = 0;
    std::string log = dir.path() + "/log";
    {
        Process program({QUORVANE_EXE}, {"DISPLAY=", "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path()}, log);
        ASSERT_TRUE(program.Wait(kPatience, &status));
    }
    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadFile(log), "quorvane: cannot open the X display; set DISPLAY\n");
}

}  // namespace

}  // namespace e2e

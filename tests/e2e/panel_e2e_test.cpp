// The program as a user meets it: first start, grabbing into a web folder,
// the rate rule, Close against Escape, the About box, no display at all.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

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

// The rows of the panel's check boxes and radio buttons as RGB bytes.
std::vector<std::string> ButtonRows(const XSession& x, unsigned long panel, const std::string& shot) {
    Run({"/usr/bin/import", "-window", std::to_string(panel), shot}, x.env());
    XSession::Geometry g = x.WindowGeometry(panel);
    std::vector<std::string> rows;
    // Add text and Add Datestamp (80 to 95), the two radio buttons (160 to
    // 170), in dialog units of the panel's height.
    for (auto [top, bottom] : {std::pair{80, 95}, std::pair{160, 170}}) {
        int y = top * g.height / kPanelHeightUnits, h = (bottom - top) * g.height / kPanelHeightUnits;
        std::string crop = std::to_string(g.width) + "x" + std::to_string(h) + "+0+" + std::to_string(y);
        rows.push_back(Run({"/usr/bin/convert", shot, "-crop", crop, "+repage", "rgb:-"}, x.env()));
    }
    return rows;
}

// Around a message box the handlers set the controls again and each is
// redrawn by itself: one that draws no background of its own would draw its
// antialiased text over the old pixels, and its label would turn bold.
TEST_F(Panel, CheckBoxesLookTheSameAfterAMessageBoxCloses) {
    WriteSettings(20);
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    const std::string dir = E2E_ARTIFACT_DIR;
    std::vector<std::string> before = ButtonRows(*x_, panel, dir + "/box-before.png");
    x_->Key("Tab Tab Tab Tab Tab Tab Tab ctrl+a");
    x_->Type("4");
    x_->Key("Tab");
    ASSERT_NE(x_->WaitForActiveWindow("quorvane"), 0u) << "no rate message";
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane"));
    std::vector<std::string> after;
    // The panel may take a moment to draw again once the box is gone.
    WaitUntil([&] {
        after = ButtonRows(*x_, panel, dir + "/box-after.png");
        return after == before;
    }, kPatience, 0.2);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(before[0].empty());
    EXPECT_TRUE(after[0] == before[0]) << "the check boxes changed: see box-before.png, box-after.png";
    EXPECT_TRUE(after[1] == before[1]) << "the radio buttons changed: see box-before.png, box-after.png";
}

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

// The screen area over fakes: the value's forms and the messages that name
// a bad one, which rectangle a capture takes from monitor records, the
// paused frame for a monitor that is gone, and the panel's "Screen:" list,
// Region dialog, check at Start, stored value and status file.
#include <gtest/gtest.h>

#include "app/region_dlg.h"
#include "grab/capture.h"
#include "grab/screen_area.h"
#include "program_run.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"
#include "settings/screen_area_settings.h"
#include "settings_file_support.h"
#include "tests/fakes/fake_registry.h"
#include "webpage/status_file.h"

namespace {

using grab::ScreenArea;
using platform::ClientArea;
using platform::MonitorRecord;
using platform::Notification;
using namespace res;
using settings_test::TempFolder;

bool SameRect(const ClientArea& a, const ClientArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(ScreenAreaValue, FormsThatParse) {
    struct Case {
        const char* text;
        ScreenArea::Kind kind;
        const char* monitor;
        ClientArea region;
    } cases[] = {
        {"", ScreenArea::Kind::Whole, "", {}},
        {"monitor:DP-1", ScreenArea::Kind::Monitor, "DP-1", {}},
        {"monitor:HDMI-2 extra", ScreenArea::Kind::Monitor, "HDMI-2 extra", {}},  // a name is taken as it is
        {"region:0,0,1280,720", ScreenArea::Kind::Region, "", {0, 0, 1280, 720}},
        {"region: 10 , 20 ,30, 40 ", ScreenArea::Kind::Region, "", {10, 20, 30, 40}},
        {"region:-100,-5,200,100", ScreenArea::Kind::Region, "", {-100, -5, 200, 100}},  // partly off: clipped later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScreenArea area;
        std::string error;
        ASSERT_TRUE(grab::ParseScreenArea(c.text, &area, &error)) << error;
        EXPECT_EQ(area.kind, c.kind);
        EXPECT_EQ(area.monitor, c.monitor);
        EXPECT_TRUE(SameRect(area.region, c.region));
        if (*c.text && c.kind != ScreenArea::Kind::Region) {
            EXPECT_EQ(grab::ScreenAreaText(area), c.text);
        }
    }
}

TEST(ScreenAreaValue, BadValuesAreRefusedWithAMessageNamingThem) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"DP-1", "not understood"},
        {"Monitor:DP-1", "not understood"},
        {"monitor:", "names no monitor"},
        {"region:0,0,100", "not a region"},
        {"region:0,0,100,100,5", "not a region"},
        {"region:a,0,100,100", "not a region"},
        {"region:0.5,0,100,100", "not a region"},
        {"region:0,,100,100", "not a region"},
        {"region:0,0,99999999999,100", "not a region"},
        {"region:0,0,0,100", "no size"},
        {"region:0,0,100,-1", "no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScreenArea area;
        std::string error;
        EXPECT_FALSE(grab::ParseScreenArea(c.text, &area, &error));
        EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    ScreenArea off;
    std::string error;
    ASSERT_TRUE(grab::ParseScreenArea("region:2304,0,100,100", &off, &error));
    EXPECT_FALSE(grab::RegionOnScreen(off, "region:2304,0,100,100", {0, 0, 2304, 768}, &error));
    EXPECT_NE(error.find("\"region:2304,0,100,100\" lies wholly off the screen, which is 2304x768"),
              std::string::npos)
        << error;
    ASSERT_TRUE(grab::ParseScreenArea("region:2303,767,100,100", &off, &error));
    EXPECT_TRUE(grab::RegionOnScreen(off, "", {0, 0, 2304, 768}, &error)) << "one pixel on the screen is enough";
}

// Two monitors side by side as RandR gives them: a strip below the second
// shows on neither.
const std::vector<MonitorRecord> kTwo = {{"DUMMY0", {0, 0, 1280, 720}, true}, {"DUMMY1", {1280, 0, 1024, 768}, false}};

TEST(ScreenAreaChoice, RectangleFromTheMonitorRecords) {
    struct Case {
        const char* name;
        const char* value;
        ClientArea rect;
        const char* paused;
        bool clipped;
        const char* monitor;
    } cases[] = {
        {"whole", "", {0, 0, 2304, 768}, "", false, ""},
        {"primary", "monitor:DUMMY0", {0, 0, 1280, 720}, "", false, "DUMMY0"},
        {"second", "monitor:DUMMY1", {1280, 0, 1024, 768}, "", false, "DUMMY1"},
        {"gone", "monitor:DP-2", {}, "Monitor DP-2 is not connected", false, ""},
        {"names are exact", "monitor:dummy1", {}, "Monitor dummy1 is not connected", false, ""},
        {"region inside", "region:100,50,640,480", {100, 50, 640, 480}, "", false, ""},
        {"region past the edge", "region:2000,500,1000,1000", {2000, 500, 304, 268}, "", true, ""},
        {"region wholly off", "region:3000,0,10,10", {}, "The region is not on the screen", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenArea wanted;
        std::string error;
        ASSERT_TRUE(grab::ParseScreenArea(c.value, &wanted, &error));
        grab::AreaSources sources;
        sources.source = {0, 0, 2304, 768};
        sources.listed = true;
        sources.monitors = kTwo;
        grab::AreaChoice choice = grab::ChooseArea(wanted, sources);
        EXPECT_EQ(choice.pausedWords, c.paused);
        if (!*c.paused) {
            EXPECT_TRUE(SameRect(choice.rect, c.rect)) << choice.rect.x << "," << choice.rect.y << " "
                                                       << choice.rect.width << "x" << choice.rect.height;
        }
        EXPECT_EQ(!choice.clipped.empty(), c.clipped) << choice.clipped;
        EXPECT_EQ(choice.monitorName, c.monitor);
    }
}

TEST(ScreenAreaChoice, AGrantedOutputAndRegionsInDesktopPixels) {
    // The desktop shared HEADLESS-2, at 1280,0 on the desktop: the frame's
    // own coordinates start at its corner.
    grab::AreaSources sources;
    sources.source = {0, 0, 1024, 768};
    sources.listed = true;
    sources.monitors = {{"HEADLESS-2", {0, 0, 1024, 768}, false}};
    sources.placed = true;
    sources.place = {1280, 0, 1024, 768};
    sources.granted = true;
    struct Case {
        const char* value;
        ClientArea rect;
        const char* paused;
    } cases[] = {
        {"", {0, 0, 1024, 768}, ""},
        {"monitor:HEADLESS-2", {0, 0, 1024, 768}, ""},
        {"monitor:HEADLESS-1", {}, "The desktop shared HEADLESS-2, not monitor HEADLESS-1"},
        {"region:1380,100,200,100", {100, 100, 200, 100}, ""},
        {"region:0,0,640,480", {}, "The region is not on the shared output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ScreenArea wanted;
        std::string error;
        ASSERT_TRUE(grab::ParseScreenArea(c.value, &wanted, &error));
        grab::AreaChoice choice = grab::ChooseArea(wanted, sources);
        EXPECT_EQ(choice.pausedWords, c.paused);
        if (!*c.paused) {
            EXPECT_TRUE(SameRect(choice.rect, c.rect));
        }
    }
    ScreenArea wanted;
    std::string error;
    ASSERT_TRUE(grab::ParseScreenArea("monitor:DP-1", &wanted, &error));
    grab::AreaSources unknown;
    unknown.source = {0, 0, 1024, 768};
    EXPECT_EQ(grab::ChooseArea(wanted, unknown).pausedWords, "This desktop does not tell which monitor is shared")
        << "a desktop that names no monitor never publishes a guessed one";
}

TEST(ScreenAreaChoice, MonitorLabels) {
    EXPECT_EQ(grab::MonitorLabel(kTwo[0]), "DUMMY0 \u00b7 1280x720 at 0,0 (primary)");
    EXPECT_EQ(grab::MonitorLabel(kTwo[1]), "DUMMY1 \u00b7 1024x768 at 1280,0");
}

// The capture over a fake screen whose pixels tell where they came from.
class AreaCapture : public testing::Test {
protected:
    AreaCapture() : screen(400, 300) {
        for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        screen.listsMonitors = true;
        screen.monitors = {{"LEFT", {0, 0, 200, 300}, true}, {"RIGHT", {200, 50, 200, 250}, false}};
        inputs.grabForeground = false;
    }
    int Capture(const char* value) {
        std::string error;
        EXPECT_TRUE(grab::ParseScreenArea(value, &inputs.area, &error));
        return grab::CaptureFrame(screen, clock, inputs, frame, palette);
    }
    // The frame equals the screen's crop at `at`, pixel for pixel.
    void ExpectCrop(const ClientArea& at) {
        ASSERT_EQ(frame.description.bmWidth, at.width);
        ASSERT_EQ(frame.description.bmHeight, at.height);
        const auto& bits = static_cast<const platform::MemoryBitmap&>(*frame.bitmap).bits();
        int wrong = 0;
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < at.width * 3; ++x)
                if (bits[static_cast<size_t>(y) * frame.description.bmWidthBytes + x / 3 * 4 + x % 3] !=
                    screen.pixels[(static_cast<size_t>(at.y + y) * screen.width + at.x + x / 3) * 4 + x % 3])
                    ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    fakes::FakeScreen screen;
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    grab::CapturedFrame frame;
    platform::Palette palette{};
};

TEST_F(AreaCapture, TheMonitorOrRegionIsCopiedAndNothingElse) {
    ASSERT_EQ(Capture("monitor:RIGHT"), 0);
    ExpectCrop({200, 50, 200, 250});
    ASSERT_EQ(Capture("region:10,20,30,40"), 0);
    ExpectCrop({10, 20, 30, 40});
    ASSERT_EQ(Capture(""), 0);
    ExpectCrop({0, 0, 400, 300});
    // The foreground window mode ignores the area.
    inputs.grabForeground = true;
    ASSERT_EQ(Capture("monitor:RIGHT"), 0);
    ExpectCrop(screen.window);
}

TEST_F(AreaCapture, AMonitorThatIsGoneGivesThePausedFrameAndNoScreen) {
    inputs.lastWidth = 200;
    inputs.lastHeight = 250;
    screen.monitors.pop_back();
    int before = screen.captures;
    ASSERT_EQ(Capture("monitor:RIGHT"), 0);
    EXPECT_EQ(screen.captures, before) << "not a pixel of the screen";
    EXPECT_EQ(frame.pausedWords, "Monitor RIGHT is not connected");
    EXPECT_EQ(frame.description.bmWidth, 200);
    EXPECT_EQ(frame.description.bmHeight, 250);
    ASSERT_FALSE(screen.drawn.empty());
    EXPECT_EQ(screen.drawn[0].text, "Monitor RIGHT is not connected");
}

class PanelArea : public testing::Test {
protected:
    // Two monitors; the user picks "Grab entire screen", which reads them.
    void Prepare(ProgramRun& run, const char* value = nullptr) {
        run.values.settings.pagePath = folder / "cam.html";
        run.values.settings.outputDir = folder.path() + "/";
        run.values.settings.pageStyle = settings::kPageLive;
        run.screen.listsMonitors = true;
        run.screen.monitors = {{"LEFT", {0, 0, 200, 240}, true}, {"RIGHT", {200, 0, 120, 240}, false}};
        if (value) run.values.screenArea = value;
        run.Toggle(IDC_GRAB_SCREEN);
    }
    void Tick(ProgramRun& run, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            run.clock.now += 1;
            run.dlg->OnTimer(app::kGrabTimerId);
        }
    }
    std::vector<std::string> Items(ProgramRun& run) { return run.dialog.control(IDC_SCREEN_AREA).items; }
    TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";
};

TEST_F(PanelArea, TheListNamesEveryMonitorAndIsStoredOnlyOnceChosen) {
    {
        ProgramRun first(file);
        Prepare(first);
        EXPECT_EQ(Items(first), (std::vector<std::string>{"Whole screen", "LEFT \u00b7 200x240 at 0,0 (primary)",
                                                          "RIGHT \u00b7 120x240 at 200,0", "Region..."}));
        EXPECT_EQ(first.dialog.Selection(IDC_SCREEN_AREA), 0);
        first.dlg->OnOK();
    }
    EXPECT_EQ(settings_test::ReadFile(file).find("Screen area"), std::string::npos) << "never chosen, never written";
    {
        ProgramRun second(file);
        Prepare(second);
        second.Pick(IDC_SCREEN_AREA, 2);
        EXPECT_EQ(second.values.screenArea, "monitor:RIGHT");
        second.dlg->OnOK();
    }
    EXPECT_NE(settings_test::ReadFile(file).find("\"Screen area\"=\"monitor:RIGHT\""), std::string::npos);
    ProgramRun third(file);
    EXPECT_TRUE(third.boxes.shown.empty()) << "no failure code for the new value";
    EXPECT_EQ(third.values.screenArea, "monitor:RIGHT");
    // Without its monitor now, the value stays in view and selected.
    third.screen.listsMonitors = true;
    third.screen.monitors = {{"LEFT", {0, 0, 200, 240}, true}};
    third.Toggle(IDC_GRAB_SCREEN);
    EXPECT_EQ(Items(third), (std::vector<std::string>{"Whole screen", "LEFT \u00b7 200x240 at 0,0 (primary)",
                                                      "RIGHT (not connected)", "Region..."}));
    EXPECT_EQ(third.dialog.Selection(IDC_SCREEN_AREA), 2);
}

TEST_F(PanelArea, EnabledOnlyForTheWholeScreenAndNotWhileGrabbing) {
    ProgramRun run(file);
    EXPECT_FALSE(run.dialog.IsEnabled(IDC_SCREEN_AREA)) << "the default grabs the foreground window";
    Prepare(run);
    EXPECT_TRUE(run.dialog.IsEnabled(IDC_SCREEN_AREA));
    run.Toggle(IDC_GRAB_FOREGROUND);
    EXPECT_FALSE(run.dialog.IsEnabled(IDC_SCREEN_AREA));
    run.Toggle(IDC_GRAB_SCREEN);
    EXPECT_TRUE(run.dialog.IsEnabled(IDC_SCREEN_AREA));
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    ASSERT_TRUE(run.values.cycle.grabbing);
    EXPECT_FALSE(run.dialog.IsEnabled(IDC_SCREEN_AREA));
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    EXPECT_TRUE(run.dialog.IsEnabled(IDC_SCREEN_AREA));
}

TEST_F(PanelArea, TheRegionDialogShowsTheScreenAndRefusesWhatIsOffIt) {
    ProgramRun run(file);
    Prepare(run);
    std::vector<std::string> problems;
    run.window.script = [&problems](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
        EXPECT_EQ(model.Text(IDC_REGION_SCREEN), "The screen is 320x240 pixels.");
        EXPECT_EQ(model.Text(IDC_REGION_WIDTH), "320");
        for (const char* width : {"0", "x"}) {
            model.UserSetText(IDC_REGION_WIDTH, width);
            EXPECT_FALSE(handlers.command(IDOK, Notification::Clicked));
            problems.push_back(model.Text(IDC_REGION_PROBLEM));
        }
        model.UserSetText(IDC_REGION_X, "400");
        model.UserSetText(IDC_REGION_WIDTH, "10");
        EXPECT_FALSE(handlers.command(IDOK, Notification::Clicked));
        problems.push_back(model.Text(IDC_REGION_PROBLEM));
        model.UserSetText(IDC_REGION_X, "10");
        model.UserSetText(IDC_REGION_Y, "20");
        model.UserSetText(IDC_REGION_WIDTH, "100");
        model.UserSetText(IDC_REGION_HEIGHT, "50");
        EXPECT_TRUE(handlers.command(IDOK, Notification::Clicked));
    };
    run.Pick(IDC_SCREEN_AREA, 3);
    ASSERT_EQ(run.window.dialogsRun, std::vector<int>{IDD_REGION_DIALOG});
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("no size"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("not a region"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("wholly off the screen"), std::string::npos) << problems[2];
    EXPECT_EQ(run.values.screenArea, "region:10,20,100,50");
    EXPECT_EQ(run.dialog.SelectedText(IDC_SCREEN_AREA), "Region 100x50 at 10,20");
    // Cancel keeps the region in force.
    run.window.script = [](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
        EXPECT_EQ(model.Text(IDC_REGION_X), "10");
        EXPECT_TRUE(handlers.command(IDCANCEL, Notification::Clicked));
    };
    run.Pick(IDC_SCREEN_AREA, static_cast<int>(Items(run).size()) - 1);
    EXPECT_EQ(run.values.screenArea, "region:10,20,100,50");
    EXPECT_EQ(run.dialog.SelectedText(IDC_SCREEN_AREA), "Region 100x50 at 10,20");
}

TEST_F(PanelArea, BadValuesAreToldAtStartAndNothingIsPublished) {
    for (const char* value : {"screen 2", "region:0,0,0,0", "region:500,0,10,10", "monitor:"}) {
        SCOPED_TRACE(value);
        ProgramRun run(file);
        Prepare(run, value);
        run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
        EXPECT_FALSE(run.values.cycle.grabbing);
        ASSERT_EQ(run.boxes.shown.size(), 1u);
        EXPECT_NE(run.boxes.shown[0].text.find(std::string("\"") + value + "\""), std::string::npos)
            << run.boxes.shown[0].text;
        EXPECT_EQ(run.screen.captures, 0);
        // The foreground window mode ignores it.
        run.boxes.shown.clear();
        run.Toggle(IDC_GRAB_FOREGROUND);
        run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
        EXPECT_TRUE(run.values.cycle.grabbing);
        EXPECT_TRUE(run.boxes.shown.empty());
    }
}

TEST_F(PanelArea, AMonitorUnpluggedPausesWithItsMessageOnceAndComesBack) {
    ProgramRun run(file);
    Prepare(run, "monitor:RIGHT");
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    Tick(run, 3);
    EXPECT_EQ(run.values.lastFrameWidth, 120);
    std::string status = settings_test::ReadFile(folder / webpage::kStatusFileName);
    EXPECT_NE(status.find("\"area\": {\"value\": \"monitor:RIGHT\", \"monitor\": \"RIGHT\", \"width\": 120, "
                          "\"height\": 240}"),
              std::string::npos)
        << status;

    run.screen.monitors.pop_back();
    int captures = run.screen.captures;
    Tick(run, 21);
    EXPECT_EQ(run.values.pausedWords, "Monitor RIGHT is not connected");
    EXPECT_EQ(run.dlg->statusText().rfind("Monitor RIGHT is not connected since ", 0), 0u) << run.dlg->statusText();
    EXPECT_EQ(run.values.lastFrameWidth, 120) << "the paused frame keeps the monitor's size";
    Tick(run, 42);
    EXPECT_EQ(run.screen.captures, captures) << "never the whole screen in its place";
    size_t told = 0;
    for (const auto& n : run.notifier.sent) told += n.body == "Monitor RIGHT is not connected";
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(run.values.publish.state, webpage::PublishState::Paused);

    run.screen.monitors.push_back({"RIGHT", {200, 0, 120, 240}, false});
    Tick(run, 21);
    EXPECT_TRUE(run.values.pausedWords.empty());
    EXPECT_GT(run.screen.captures, captures);
    EXPECT_EQ(run.values.publish.state, webpage::PublishState::Grabbing);
}

TEST_F(PanelArea, ARegionThatNoLongerFitsIsClippedAndToldOnce) {
    ProgramRun run(file);
    Prepare(run, "region:300,200,100,100");
    std::vector<std::string> lines;
    run.dialog.SetListener([&](int id) {
        if (id == IDC_STATUS) lines.push_back(run.dialog.Text(IDC_STATUS));
    });
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    Tick(run, 65);
    EXPECT_EQ(run.values.lastFrameWidth, 20);
    EXPECT_EQ(run.values.lastFrameHeight, 40);
    size_t told = 0;
    for (const std::string& line : lines) told += line.find("does not fit the screen (320x240)") != std::string::npos;
    EXPECT_EQ(told, 1u);
    EXPECT_TRUE(run.boxes.shown.empty());
}

TEST(ScreenAreaSettings, MissingMeansTheWholeScreen) {
    fakes::FakeRegistry registry;
    platform::HKEY root = 0, key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &root), 0);
    ASSERT_EQ(registry.RegCreateKeyExA(root, "Software\\.1k4r3", &key, &disposition), 0);
    std::string text = "unchanged";
    EXPECT_FALSE(settings::LoadScreenArea(registry, key, &text));
    EXPECT_EQ(text, "unchanged");
    ASSERT_TRUE(settings::SaveScreenArea(registry, key, "region:1,2,3,4"));
    EXPECT_TRUE(settings::LoadScreenArea(registry, key, &text));
    EXPECT_EQ(text, "region:1,2,3,4");
}

}  // namespace

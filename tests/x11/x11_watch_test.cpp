// Watching the real capture at each depth Xvfb offers, on a clock the test
// sets: the control panel on fakes but for the screen. The X server stamps
// the caption and a date stamp that changes every cycle; a screen left as
// it is for the set minute is unchanged all the same, a small change ends
// that, and a root painted one colour is blank under its caption.
#include "x11_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/grab_dlg.h"
#include "res/control_ids.h"
#include "tests/fakes/fake_registry.h"
#include "tests/fakes/fakes.h"
#include "tests/promtool_check.h"

namespace x11test {
namespace {

using platform::Notification;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WatchedScreen : public DepthTest {
protected:
    void SetUp() override {
        width = 320;
        height = 200;
        DepthTest::SetUp();
        folder = (std::filesystem::temp_directory_path() / ("quorvane-watch-x11-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        ColourGrid grid(*painter, painter->root(), width, height);
        app::Services services{dialog, boxes, timer, fakeClock, *screen, chooser, registry, window, &notifier};
        dlg = std::make_unique<app::CGrabDlg>(services, values, "/home/ann/");
        dlg->OnInitDialog();
        chooser.answer = folder + "/index.html";
        dlg->OnCommand(res::IDC_BROWSE, Notification::Clicked);
        dialog.UserSetText(res::IDC_RATE, "5");
        dlg->OnCommand(res::IDC_RATE, Notification::KillFocus);
        dialog.UserSetCheck(res::IDC_GRAB_SCREEN, true);
        dlg->OnCommand(res::IDC_GRAB_SCREEN, Notification::Clicked);
        values.settings.addText = 1;
        values.settings.captionText = "Lobby screen";
        values.settings.addDateStamp = 1;
        settings::WatchSettings w;
        w.warnWhenBlank = 1;
        w.unchangedMinutes = 1;
        w.metricsFile = folder + "/quorvane.prom";
        dlg->SetWatchSettings(w);
    }
    void TearDown() override {
        dlg.reset();
        std::filesystem::remove_all(folder);
    }
    void Cycles(int count) {
        for (int i = 0; i < count * 5; ++i) {
            fakeClock.now += 1;
            dlg->OnTimer(app::kGrabTimerId);
        }
    }
    std::string Json() { return Read(folder + "/Quorvane.json"); }

    std::string folder;
    platform::DialogModel dialog;
    fakes::FakeMessageBoxes boxes;
    fakes::FakeTimer timer;
    fakes::FakeClock fakeClock;  // the test's hook on time: a minute passes in a few ticks
    fakes::FakeFileChooser chooser;
    fakes::FakeRegistry registry;
    fakes::FakeWindowHost window;
    fakes::FakeNotifier notifier;
    app::ProgramValues values;
    std::unique_ptr<app::CGrabDlg> dlg;
};

TEST_P(WatchedScreen, AFrozenPictureUnderATickingStampThenABlankOne) {
    dlg->OnCommand(res::IDC_START_STOP, Notification::Clicked);
    Cycles(2);
    ASSERT_TRUE(std::filesystem::exists(folder + "/Quorvane.jpg"));
    EXPECT_TRUE(Has(Json(), "\"screen\": \"shown\"")) << Json();
    Cycles(12);  // a minute of the same screen, a new stamp on every picture
    EXPECT_TRUE(Has(Json(), "\"screen\": \"unchanged\"")) << Json();
    EXPECT_EQ(dlg->statusText().rfind("The screen has not changed since ", 0), 0u) << dlg->statusText();

    painter->Fill(painter->root(), 100, 100, 4, 4, painter->Pixel(255, 255, 255));
    painter->Sync();
    Cycles(1);
    EXPECT_TRUE(Has(Json(), "\"screen\": \"shown\"")) << "a 4 x 4 change is a change\n" << Json();

    painter->Fill(painter->root(), 0, 0, width, height, painter->Pixel(0, 0, 0));
    painter->Sync();
    Cycles(1);
    EXPECT_TRUE(Has(Json(), "\"screen\": \"blank\"")) << Json();
    EXPECT_TRUE(Has(dlg->statusText(), "The screen is blank (one colour) since ")) << dlg->statusText();
    const std::string metrics = Read(folder + "/quorvane.prom");
    EXPECT_TRUE(Has(metrics, "\nquorvane_screen_blank 1\n")) << metrics;
    std::string said;
    EXPECT_TRUE(promtool::Accepts(folder + "/quorvane.prom", &said)) << said;
    size_t blankTold = 0, unchangedTold = 0;
    for (const auto& n : notifier.sent) {
        blankTold += Has(n.summary, "blank");
        unchangedTold += Has(n.summary, "not changed");
    }
    EXPECT_EQ(blankTold, 1u);
    EXPECT_EQ(unchangedTold, 1u);
    EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Xvfb, WatchedScreen, testing::Values(8, 15, 16, 24), DepthName);

}  // namespace
}  // namespace x11test

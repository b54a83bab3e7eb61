// The control panel over the real settings file: what Close stores is what
// the next start shows; Escape stores nothing.
#include <gtest/gtest.h>

#include <memory>

#include "program_run.h"
#include "res/control_ids.h"
#include "settings_file_support.h"

using namespace res;
using namespace settings_test;

namespace {

class CloseAndStartAgain : public ::testing::Test {
protected:
    TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";

    // Every control away from what a first run shows.
    void ChangeEverything(ProgramRun& run) {
        run.chooser.answer = "/srv/www/k\xc3\xbc" "che/index.html";
        run.dlg->OnCommand(IDC_BROWSE, platform::Notification::Clicked);
        run.TypeAndLeave(IDC_TITLE, "Kitchen \"cam\" \\ live");
        run.TypeAndLeave(IDC_CAPTION, "Hello from the kitchen");
        run.Toggle(IDC_ADD_TEXT);
        run.Toggle(IDC_ADD_DATESTAMP);
        run.Pick(IDC_TEXT_POSITION, 0);
        run.Pick(IDC_FORMAT, 1);
        run.Pick(IDC_IMAGE_SIZE, 1);
        run.Pick(IDC_RATE_UNIT, 1);
        run.TypeAndLeave(IDC_RATE, "45");
        run.dialog.UserSetCheck(IDC_GRAB_FOREGROUND, false);
        run.dialog.UserSetCheck(IDC_GRAB_SCREEN, true);
        run.dlg->OnCommand(IDC_GRAB_SCREEN, platform::Notification::Clicked);
        run.dialog.UserSetPosition(IDC_QUALITY, 85);
    }
};

}  // namespace

TEST_F(CloseAndStartAgain, CloseStoresWhatTheControlsShow) {
    {
        ProgramRun first(file);
        ChangeEverything(first);
        first.dlg->OnOK();
        EXPECT_EQ(first.window.endResults, std::vector<int>{IDOK});
        EXPECT_TRUE(first.boxes.shown.empty());
    }
    ProgramRun next(file);
    EXPECT_TRUE(next.boxes.shown.empty());
    const settings::GrabSettings& s = next.s();
    EXPECT_EQ(s.pagePath, "/srv/www/k\xc3\xbc" "che/index.html");
    EXPECT_EQ(s.outputDir, "/srv/www/k\xc3\xbc" "che/");
    EXPECT_EQ(s.pageTitle, "Kitchen \"cam\" \\ live");
    EXPECT_EQ(s.captionText, "Hello from the kitchen");
    EXPECT_EQ(s.addText, 0);
    EXPECT_EQ(s.addDateStamp, 0);
    EXPECT_EQ(s.textPosition, 0);
    EXPECT_EQ(s.imageFormat, 1);
    EXPECT_EQ(s.imageSize, 1);
    EXPECT_EQ(s.rateUnit, 1);
    EXPECT_EQ(s.rateCount, 45);
    EXPECT_EQ(s.grabForeground, 0);
    EXPECT_EQ(s.jpegQuality, 85);
    // And the window shows them.
    EXPECT_EQ(next.dialog.Text(IDC_TITLE), s.pageTitle);
    EXPECT_EQ(next.dialog.Text(IDC_PAGE_PATH), s.pagePath);
    EXPECT_EQ(next.dialog.Selection(IDC_FORMAT), 1);
    EXPECT_EQ(next.dialog.Position(IDC_QUALITY), 85);
    EXPECT_TRUE(next.dialog.IsChecked(IDC_GRAB_SCREEN));
    EXPECT_EQ(next.values.cycle.intervalSeconds, 45 * 60);
}

TEST_F(CloseAndStartAgain, EscapeStoresNothing) {
    { ProgramRun first(file); }  // writes the first-run set
    const std::string stored = ReadFile(file);
    {
        ProgramRun second(file);
        ChangeEverything(second);
        second.dlg->OnCancel();
        EXPECT_EQ(second.window.endResults, std::vector<int>{IDCANCEL});
    }
    EXPECT_EQ(ReadFile(file), stored);
    ProgramRun third(file);
    EXPECT_EQ(third.s().pageTitle, "Quorvane - Page Title");
    EXPECT_EQ(third.s().pagePath, "/home/ann/Quorvane.html");
    EXPECT_EQ(third.s().rateCount, 20);
    EXPECT_EQ(third.s().jpegQuality, 60);
}

TEST_F(CloseAndStartAgain, ACloseRefusedForABadFieldThenAcceptedStoresOnce) {
    ProgramRun first(file);
    first.dialog.UserSetText(IDC_RATE, "");
    first.dlg->OnOK();  // refused: the user is told what to fix
    EXPECT_TRUE(first.window.endResults.empty());
    first.dialog.UserSetText(IDC_RATE, "30");
    first.dlg->OnOK();
    EXPECT_EQ(first.window.endResults, std::vector<int>{IDOK});
    ProgramRun next(file);
    EXPECT_EQ(next.s().rateCount, 30);
    EXPECT_TRUE(next.boxes.shown.empty());
}

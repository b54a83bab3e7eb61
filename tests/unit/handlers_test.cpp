#include <gtest/gtest.h>

#include <algorithm>

#include "dialog_fixture.h"

using namespace res;

class Handlers : public DialogFixture {
protected:
    void SetUp() override {
        Open();
        cycle().pagePending = false;
    }
};

TEST_F(Handlers, WindowOpensWithTheListsFilledAndSelected) {
    EXPECT_EQ(dialog.control(IDC_RATE_UNIT).items,
              (std::vector<std::string>{"second(s)", "minute(s)", "hour(s)", "day(s)"}));
    EXPECT_EQ(dialog.control(IDC_FORMAT).items, (std::vector<std::string>{"JPEG", "BMP"}));
    EXPECT_EQ(dialog.control(IDC_IMAGE_SIZE).items,
              (std::vector<std::string>{"Small", "Medium", "Large", "Full screen", "Actual"}));
    EXPECT_EQ(dialog.control(IDC_TEXT_POSITION).items,
              (std::vector<std::string>{"Top", "Bottom", "Middle"}));
    EXPECT_EQ(dialog.Selection(IDC_RATE_UNIT), s().rateUnit);
    EXPECT_EQ(dialog.Selection(IDC_FORMAT), s().imageFormat);
    EXPECT_EQ(dialog.Selection(IDC_IMAGE_SIZE), s().imageSize);
    EXPECT_EQ(dialog.Selection(IDC_TEXT_POSITION), s().textPosition);
    EXPECT_EQ(dialog.Position(IDC_QUALITY), s().jpegQuality);
    EXPECT_EQ(dialog.Text(IDC_PAGE_PATH), s().pagePath);
    EXPECT_EQ(dialog.Focus(), IDC_BROWSE);
    EXPECT_EQ(cycle().intervalSeconds, 20);
}

TEST_F(Handlers, BrowseConfirmedSetsThePathAndFolder) {
    chooser.answer = "/srv/www/cam/index.html";
    Click(IDC_BROWSE);
    ASSERT_EQ(chooser.asked.size(), 1u);
    const platform::SaveChooserOptions& o = chooser.asked[0];
    EXPECT_EQ(o.defaultExtension, ".html");
    EXPECT_EQ(o.initialPath, "/home/ann/Quorvane.html");
    EXPECT_EQ(o.filterName, "HTML Files(*.HTML)");
    EXPECT_EQ(o.filterPattern, "*.HTML");
    EXPECT_TRUE(o.overwritePrompt);
    EXPECT_TRUE(o.pathMustExist);
    EXPECT_EQ(dialog.Text(IDC_PAGE_PATH), "/srv/www/cam/index.html");
    EXPECT_EQ(s().pagePath, "/srv/www/cam/index.html");
    EXPECT_EQ(s().outputDir, "/srv/www/cam/");
    EXPECT_EQ(settings::ImageFilePath(s()), "/srv/www/cam/Quorvane.jpg");
    EXPECT_TRUE(cycle().pagePending);
}

TEST_F(Handlers, BrowseCancelledStillMarksThePage) {
    chooser.confirm = false;
    Click(IDC_BROWSE);
    EXPECT_EQ(s().pagePath, "/home/ann/Quorvane.html");
    EXPECT_EQ(s().outputDir, "/home/ann/");
    EXPECT_TRUE(cycle().pagePending);
}

TEST_F(Handlers, WhichHandlersMarkThePage) {
    struct Case {
        const char* name;
        std::function<void(Handlers&)> act;
        bool marks;
    } cases[] = {
        {"title left unchanged", [](Handlers& t) { t.TypeAndLeave(IDC_TITLE, t.dialog.Text(IDC_TITLE)); }, true},
        {"size picked", [](Handlers& t) { t.Pick(IDC_IMAGE_SIZE, 1); }, true},
        {"format picked", [](Handlers& t) { t.Pick(IDC_FORMAT, 1); }, true},
        {"caption left", [](Handlers& t) { t.TypeAndLeave(IDC_CAPTION, "hello"); }, false},
        {"text clicked", [](Handlers& t) { t.Click(IDC_ADD_TEXT); }, false},
        {"stamp clicked", [](Handlers& t) { t.Click(IDC_ADD_DATESTAMP); }, false},
        {"source clicked", [](Handlers& t) { t.Click(IDC_GRAB_SCREEN); }, false},
        {"position picked", [](Handlers& t) { t.Pick(IDC_TEXT_POSITION, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cycle().pagePending = false;
        c.act(*this);
        EXPECT_EQ(cycle().pagePending, c.marks);
    }
}

TEST_F(Handlers, CheckBoxesToggleTheirFlags) {
    Click(IDC_ADD_TEXT);
    EXPECT_EQ(s().addText, 0);
    Click(IDC_ADD_TEXT);
    EXPECT_EQ(s().addText, 1);
    Click(IDC_ADD_DATESTAMP);
    EXPECT_EQ(s().addDateStamp, 0);
}

TEST_F(Handlers, FormatChangeMovesTheImageFile) {
    Pick(IDC_FORMAT, 1);
    EXPECT_EQ(s().imageFormat, 1);
    EXPECT_EQ(settings::ImageFilePath(s()), "/home/ann/Quorvane.bmp");
    Pick(IDC_FORMAT, -1);  // no selection keeps the field within its table
    EXPECT_EQ(s().imageFormat, 0);
}

TEST_F(Handlers, CloseTakesTheLiveControlsAndEnds) {
    Pick(IDC_TEXT_POSITION, 0);
    Pick(IDC_RATE_UNIT, 1);
    Pick(IDC_IMAGE_SIZE, 2);
    Click(IDC_GRAB_SCREEN);
    dialog.UserSetPosition(IDC_QUALITY, 85);
    dialog.UserSetText(IDC_TITLE, "Closing title");
    Click(IDC_START_STOP);
    Click(IDC_START_STOP);
    dlg->OnOK();
    EXPECT_EQ(s().textPosition, 0);
    EXPECT_EQ(s().rateUnit, 1);
    EXPECT_EQ(s().imageSize, 2);
    EXPECT_EQ(s().grabForeground, 0);
    EXPECT_EQ(s().jpegQuality, 85);
    EXPECT_EQ(s().pageTitle, "Closing title");
    EXPECT_FALSE(timer.running(1));
    EXPECT_EQ(window.endResults, std::vector<int>{IDOK});
}

TEST_F(Handlers, CloseWithABadFieldChangesNothing) {
    Click(IDC_START_STOP);
    Click(IDC_START_STOP);
    Click(IDC_START_STOP);  // grabbing; the timer runs
    size_t callsBefore = registry.calls.size();
    dialog.UserSetText(IDC_RATE, "");
    dlg->OnOK();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(window.endResults.empty());
    EXPECT_TRUE(timer.running(1));
    EXPECT_EQ(registry.calls.size(), callsBefore);
    // Fixed, a later Close works.
    dialog.UserSetText(IDC_RATE, "20");
    dlg->OnOK();
    EXPECT_EQ(window.endResults, std::vector<int>{IDOK});
}

TEST_F(Handlers, CancelEndsWithoutSaving) {
    size_t callsBefore = registry.calls.size();
    dialog.UserSetText(IDC_TITLE, "never stored");
    dlg->OnCancel();
    EXPECT_EQ(window.endResults, std::vector<int>{IDCANCEL});
    EXPECT_EQ(registry.calls.size(), callsBefore);
    EXPECT_NE(s().pageTitle, "never stored");
}

TEST_F(Handlers, CancelWhileGrabbingEndsTheGrabAndLogsIt) {
    Click(IDC_START_STOP);
    Click(IDC_START_STOP);
    Click(IDC_START_STOP);  // grabbing
    ASSERT_TRUE(cycle().grabbing);
    const int endedBefore = screen.ended;
    testing::internal::CaptureStderr();
    dlg->OnCancel();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("quorvane: grabbing stopped\n"), std::string::npos) << log;
    EXPECT_EQ(screen.ended, endedBefore + 1);
    EXPECT_FALSE(timer.running(1));
    EXPECT_EQ(window.endResults, std::vector<int>{IDCANCEL});
}

// The upload values go in the save's batch, so the file is rewritten
// once and holds all of them or none; one that cannot be set fails the
// save in words, and the others are still set.
TEST_F(Handlers, CloseStoresTheUploadValuesInTheSaveAndTellsWhenTheyFail) {
    publish::UploadSettings upload;
    upload.url = "sftp://cam@example.net/www/";
    upload.on = 1;
    dlg->SetUploadSettings(upload);
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a value that cannot be set" : "all set");
        registry.calls.clear();
        registry.failWrites.clear();
        if (failing) registry.failWrites.insert("Upload region");
        boxes.shown.clear();
        window.endResults.clear();
        Open();
        dlg->SetUploadSettings(upload);
        registry.calls.clear();
        dlg->OnOK();
        const std::vector<std::string>& calls = registry.calls;
        auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
        ASSERT_LT(at("set Upload URL"), static_cast<long>(calls.size()));
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 1);
        EXPECT_LT(at("begin"), at("set Upload URL"));
        EXPECT_LT(at("set Upload CA file"), at("end")) << "stopped at the failed value";
        EXPECT_LT(at("end"), at("flush"));
        if (failing) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                      "Could not write program settings: the upload or privacy values were not stored.");
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
        }
        EXPECT_EQ(window.endResults, std::vector<int>{IDOK});
    }
}

TEST_F(Handlers, AboutCommandIgnoresItsLowFourBits) {
    for (unsigned id = 0; id < 64; ++id) {
        window.aboutShown = 0;
        dlg->OnSysCommand(id);
        EXPECT_EQ(window.aboutShown, (id >= 16 && id <= 31) ? 1 : 0) << id;
    }
    window.aboutShown = 0;
    dlg->OnSysCommand(0xF060);  // close
    EXPECT_EQ(window.aboutShown, 0);
}

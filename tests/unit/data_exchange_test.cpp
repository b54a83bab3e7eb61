#include <gtest/gtest.h>

#include "dialog_fixture.h"

using namespace res;

class DataExchangeTest : public DialogFixture {
protected:
    void SetUp() override {
        Open();
        dialog.UserSetText(IDC_PAGE_PATH, "/www/new.html");
        dialog.UserSetText(IDC_RATE, "33");
        dialog.UserSetText(IDC_CAPTION, "new caption");
        dialog.UserSetCheck(IDC_ADD_TEXT, false);
        dialog.UserSetText(IDC_TITLE, "new title");
        dialog.UserSetCheck(IDC_ADD_DATESTAMP, false);
    }
};

TEST_F(DataExchangeTest, ReadTakesEveryMemberInOrder) {
    EXPECT_TRUE(dlg->UpdateData(true));
    EXPECT_EQ(s().pagePath, "/www/new.html");
    EXPECT_EQ(s().rateCount, 33);
    EXPECT_EQ(s().captionText, "new caption");
    EXPECT_EQ(s().addText, 0);
    EXPECT_EQ(s().pageTitle, "new title");
    EXPECT_EQ(s().addDateStamp, 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DataExchangeTest, ReadStopsAtTheFirstFailingControl) {
    const std::string caption31(31, 'c'), title36(36, 't');
    struct Case {
        int failing;
        const char* text;
        bool captionTaken, titleTaken, stampTaken;
    } cases[] = {
        {IDC_RATE, "", false, false, false},
        {IDC_CAPTION, caption31.c_str(), true, false, false},
        {IDC_TITLE, title36.c_str(), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        SetUp();
        const settings::GrabSettings before = s();
        dialog.UserSetText(c.failing, c.text);
        boxes.shown.clear();
        const unsigned focusMoves = dialog.FocusRequest().serial;
        const unsigned selections = dialog.SelectAllRequest().serial;
        EXPECT_FALSE(dlg->UpdateData(true));
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(dialog.Focus(), c.failing);
        // Once into the field, its text selected so typing replaces it.
        EXPECT_EQ(dialog.FocusRequest().serial, focusMoves + 1);
        EXPECT_EQ(dialog.SelectAllRequest().id, c.failing);
        EXPECT_EQ(dialog.SelectAllRequest().serial, selections + 1);
        EXPECT_EQ(s().pagePath, "/www/new.html");  // before the failing one
        if (c.failing == IDC_RATE) {
            EXPECT_EQ(s().rateCount, before.rateCount);
        }
        EXPECT_EQ(s().captionText == dialog.Text(IDC_CAPTION), c.captionTaken);
        EXPECT_EQ(s().pageTitle == dialog.Text(IDC_TITLE), c.titleTaken);
        EXPECT_EQ(s().addDateStamp == 0, c.stampTaken);
    }
}

TEST_F(DataExchangeTest, LimitsCountCharactersNotBytes) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "\xc3\xa9";  // é
    dialog.UserSetText(IDC_CAPTION, thirty);
    EXPECT_TRUE(dlg->UpdateData(true));
    EXPECT_EQ(s().captionText, thirty);
    dialog.UserSetText(IDC_CAPTION, thirty + "x");
    EXPECT_FALSE(dlg->UpdateData(true));
}

TEST_F(DataExchangeTest, WriteShowsMembersAndSetsTheEditLimits) {
    s().rateCount = 42;
    s().pageTitle = std::string(40, 'x');  // a stored title is shown whole
    dlg->UpdateData(false);
    EXPECT_EQ(dialog.Text(IDC_RATE), "42");
    EXPECT_EQ(dialog.Text(IDC_TITLE), std::string(40, 'x'));
    EXPECT_EQ(dialog.control(IDC_CAPTION).limitChars, 30);
    EXPECT_EQ(dialog.control(IDC_TITLE).limitChars, 35);
}

TEST(ParseInt32, AcceptsWholeDecimalIntegersOnly) {
    int32_t v = 0;
    EXPECT_TRUE(platform::ParseInt32("12", &v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(platform::ParseInt32(" -7 ", &v));
    EXPECT_EQ(v, -7);
    for (const char* bad : {"", " ", "1.5", "12a", "0x10", "2147483648", "--1"})
        EXPECT_FALSE(platform::ParseInt32(bad, &v)) << bad;
}

#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "grab/rate_rules.h"

using namespace res;

class RateRules : public DialogFixture {};

TEST_F(RateRules, CountLeavingTheEdit) {
    struct Case {
        int unit;
        const char* typed;
        const char* message;  // null: none
        unsigned icon;
        int32_t count;
        int32_t interval;
    } cases[] = {
        {0, "4", "The update rate cannot be less than 5 seconds", platform::MB_OK, 5, 5},
        {0, "5", nullptr, 0, 5, 5},
        {0, "59", nullptr, 0, 59, 59},
        {0, "60", "Specify a number between 5 and 59 seconds", platform::MB_OK, 59, 59},
        {1, "0", "Zero minutes is not a valid update rate", platform::MB_OK, 1, 60},
        {1, "5", nullptr, 0, 5, 300},
        {1, "9", nullptr, 0, 9, 540},
        {1, "60", "Specify a number between 10 and 59 minutes", platform::MB_OK, 59, 3540},
        {2, "0", "Zero hours is not a valid update rate", platform::MB_OK, 1, 3600},
        {2, "60", "Specify a number between 10 and 59 hours", platform::MB_OK, 59, 212400},
        {3, "-3", "Zero days is not a valid update rate", platform::MB_OK, 1, 86400},
        {3, "366", nullptr, 0, 366, 31622400},
        {3, "367", "Due to the chosen OS this is invalid", platform::MB_OK, 366, 31622400},
        {3, "666", "Tobrek - is that you boy?", platform::MB_ICONQUESTION, 13, 1123200},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + c.typed);
        boxes.shown.clear();
        cycle().pagePending = false;
        dialog.UserSetSelection(IDC_RATE_UNIT, c.unit);
        TypeAndLeave(IDC_RATE, c.typed);
        if (c.message) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.message);
            EXPECT_EQ(boxes.shown[0].type, c.icon);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        EXPECT_EQ(s().rateCount, c.count);
        EXPECT_EQ(dialog.Text(IDC_RATE), std::to_string(c.count));
        EXPECT_EQ(cycle().intervalSeconds, c.interval);
        EXPECT_TRUE(cycle().pagePending);
    }
}

TEST_F(RateRules, UnitChangeValidatesTheHeldCount) {
    struct Case {
        int fromUnit;
        const char* typed;
        int toUnit;
        const char* message;
        int32_t count;
        int32_t interval;
    } cases[] = {
        {1, "2", 0, "The update rate cannot be less than 5 seconds", 5, 5},
        {0, "45", 3, nullptr, 45, 3888000},
        {3, "200", 2, "Specify a number between 10 and 59 hours", 59, 212400},
        {0, "30", 1, nullptr, 30, 1800},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.UserSetSelection(IDC_RATE_UNIT, c.fromUnit);
        TypeAndLeave(IDC_RATE, c.typed);
        boxes.shown.clear();
        cycle().pagePending = false;
        Pick(IDC_RATE_UNIT, c.toUnit);
        if (c.message) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.message);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        EXPECT_EQ(s().rateCount, c.count);
        EXPECT_EQ(dialog.Selection(IDC_RATE_UNIT), c.toUnit);
        EXPECT_EQ(cycle().intervalSeconds, c.interval);
        EXPECT_TRUE(cycle().pagePending);
    }
}

TEST_F(RateRules, CountThatIsNoIntegerKeepsThePreviousCount) {
    Open();
    TypeAndLeave(IDC_RATE, "7");
    for (const char* typed : {"", "12abc", "99999999999"}) {
        SCOPED_TRACE(typed);
        boxes.shown.clear();
        cycle().pagePending = false;
        TypeAndLeave(IDC_RATE, typed);
        ASSERT_EQ(boxes.shown.size(), 1u);  // the exchange's own message, no rule
        EXPECT_EQ(s().rateCount, 7);
        EXPECT_EQ(cycle().intervalSeconds, 7);
        EXPECT_TRUE(cycle().pagePending);
        EXPECT_EQ(dialog.Focus(), IDC_RATE);
    }
}

TEST_F(RateRules, StoredCountIsNotValidatedWhenTheWindowOpens) {
    Construct();
    s().rateCount = 1;
    s().rateUnit = 0;
    Init();
    EXPECT_EQ(cycle().intervalSeconds, 1);
    EXPECT_TRUE(boxes.shown.empty());
    TypeAndLeave(IDC_RATE, "1");
    EXPECT_EQ(cycle().intervalSeconds, 5);
}

TEST(RateRuleTable, UnitsOutsideTheTableHaveNoRule) {
    EXPECT_EQ(grab::FindRateRule(-1, 0), nullptr);
    EXPECT_EQ(grab::FindRateRule(4, 1000), nullptr);
}

// Which controls are usable after each event, as one string per scenario in
// this order of controls:
#include <gtest/gtest.h>

#include <functional>

#include "dialog_fixture.h"

using namespace res;

namespace {

const int kOrder[] = {IDC_BROWSE,    IDC_TITLE,      IDOK,           IDC_ADD_TEXT,
                      IDC_CAPTION,   IDC_ADD_DATESTAMP, IDC_TEXT_POSITION, IDC_IMAGE_SIZE,
                      IDC_GRAB_FOREGROUND, IDC_GRAB_SCREEN, IDC_RATE,   IDC_RATE_UNIT,
                      IDC_FORMAT,    IDC_QUALITY,    IDC_PAGE_PATH,  IDC_START_STOP};

}  // namespace

class ControlStates : public DialogFixture {
protected:
    std::string Enabled() {
        std::string out;
        for (int id : kOrder) out += dialog.IsEnabled(id) ? '1' : '0';
        return out;
    }
};

TEST_F(ControlStates, ByEvent) {
    struct Case {
        const char* name;
        int32_t addText, addDateStamp;
        int8_t format;
        std::function<void(ControlStates&)> events;
        const char* enabled;
    } cases[] = {
        //                                                  BTCAcDpSfsRUFQPG
        {"window opens", 1, 1, 0, nullptr, "1111111111111111"},
        {"opens without text", 0, 1, 0, nullptr, "1111011111111111"},
        {"opens without text or stamp", 0, 0, 0, nullptr, "1111010111111111"},
        {"opens on BMP", 1, 1, 1, nullptr, "1111111111111011"},
        {"start", 1, 1, 0, [](ControlStates& t) { t.Click(IDC_START_STOP); }, "0000000000001111"},
        {"start and stop", 1, 1, 0,
         [](ControlStates& t) { t.Click(IDC_START_STOP); t.Click(IDC_START_STOP); }, "1111111111111111"},
        {"stop restores the dependent controls", 0, 0, 0,
         [](ControlStates& t) { t.Click(IDC_START_STOP); t.Click(IDC_START_STOP); }, "1111010111111111"},
        {"BMP while grabbing", 1, 1, 0,
         [](ControlStates& t) { t.Click(IDC_START_STOP); t.Pick(IDC_FORMAT, 1); }, "0000000000001011"},
        {"JPEG again", 1, 1, 1, [](ControlStates& t) { t.Pick(IDC_FORMAT, 0); }, "1111111111111111"},
        {"text off", 1, 1, 0, [](ControlStates& t) { t.Click(IDC_ADD_TEXT); }, "1111011111111111"},
        {"text and stamp off", 1, 1, 0,
         [](ControlStates& t) { t.Click(IDC_ADD_TEXT); t.Click(IDC_ADD_DATESTAMP); }, "1111010111111111"},
        {"stamp on again", 0, 0, 0, [](ControlStates& t) { t.Click(IDC_ADD_DATESTAMP); }, "1111011111111111"},
        {"text on again", 0, 0, 0, [](ControlStates& t) { t.Click(IDC_ADD_TEXT); }, "1111111111111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog = platform::DialogModel();
        values = app::ProgramValues();
        Construct();
        s().addText = c.addText;
        s().addDateStamp = c.addDateStamp;
        s().imageFormat = c.format;
        Init();
        if (c.events) c.events(*this);
        EXPECT_EQ(Enabled(), c.enabled);
    }
}

TEST_F(ControlStates, WindowOpensWithExactlyOneGrabSourceChecked) {
    for (int8_t fore : {0, 1}) {
        dialog = platform::DialogModel();
        Construct();
        s().grabForeground = fore;
        Init();
        EXPECT_EQ(dialog.IsChecked(IDC_GRAB_FOREGROUND), fore == 1);
        EXPECT_EQ(dialog.IsChecked(IDC_GRAB_SCREEN), fore == 0);
    }
}

TEST_F(ControlStates, StartAndStopRunTheTimerAndTurnTheCaption) {
    Open();
    EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
    clock.now = 777;
    Click(IDC_START_STOP);
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_EQ(cycle().lastGrabTime, 777);
    EXPECT_EQ(timer.periods.at(1), 1000u);
    EXPECT_EQ(dialog.Text(IDC_START_STOP), "Stop &grabbing");
    Click(IDC_START_STOP);
    EXPECT_FALSE(cycle().grabbing);
    EXPECT_FALSE(timer.running(1));
    EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
}

TEST_F(ControlStates, DisabledControlsSendNothing) {
    Open();
    Click(IDC_START_STOP);
    Click(IDC_BROWSE);
    EXPECT_TRUE(chooser.asked.empty());
    Click(IDOK);
    EXPECT_TRUE(window.endResults.empty());
}

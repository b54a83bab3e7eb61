// A read of the panel that fails tells the user once and leaves the focus
// in the field with its text selected; a key an edit refuses changes nothing.
#include "panel_fixture.h"

namespace e2e {

namespace {

std::string HexBytes(const std::string& text) {
    std::string out = "hex:";
    for (size_t i = 0; i < text.size(); ++i) {
        char buf[8];
        snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", static_cast<unsigned char>(text[i]));
        out += buf;
    }
    return out;
}

// The line `"name"=...` of a settings file given a new value text.
std::string WithValue(const std::string& settings, const std::string& name, const std::string& value) {
    const std::string key = "\"" + name + "\"=";
    size_t at = settings.find(key);
    if (at == std::string::npos) return settings;
    size_t end = settings.find('\n', at);
    return settings.substr(0, at) + key + value + settings.substr(end);
}

enum class WayIn {
    RateByTab,
    CloseByClick,
    CloseByClickFromTitle,
    CloseByKeyFromTitle,
    CloseByKey,
    TitleLeftForCaption,
};
enum class Dismiss { Return, Escape, Mouse };

struct FailedRead {
    const char* name;
    WayIn way;
    const char* typedRate;      // for RateByTab
    const char* storedCaption;  // over 30 characters for the caption cases
    const char* storedTitle;    // over 35 for the title case
    Dismiss dismiss;
    const char* retyped;        // typed once the box is gone
    const char* savedLine;      // what Close then stores
};

void PrintTo(const FailedRead& c, std::ostream* os) { *os << c.name; }

const std::string kLongCaption(31, 'c');
const std::string kLongTitle(36, 't');

const FailedRead kFailedReads[] = {
    {"RateOverflowByTabThenReturn", WayIn::RateByTab, "2147483648", "e2e", "Test page", Dismiss::Return, "30",
     "\"User freq\"=hex:1e,00,00,00"},
    {"RateOverflowByTabThenMouse", WayIn::RateByTab, "99999999999", "e2e", "Test page", Dismiss::Mouse, "30",
     "\"User freq\"=hex:1e,00,00,00"},
    {"RateOverflowByTabThenEscape", WayIn::RateByTab, "2147483648", "e2e", "Test page", Dismiss::Escape, "7",
     "\"User freq\"=hex:07,00,00,00"},
    {"LongCaptionCloseClickedThenReturn", WayIn::CloseByClick, "", kLongCaption.c_str(), "Test page",
     Dismiss::Return, "short", "\"Password\"=hex:73,68,6f,72,74"},
    {"LongCaptionCloseClickedFromTitleThenMouse", WayIn::CloseByClickFromTitle, "", kLongCaption.c_str(),
     "Test page", Dismiss::Mouse, "short", "\"Password\"=hex:73,68,6f,72,74"},
    {"LongCaptionCloseKeyFromTitleThenEscape", WayIn::CloseByKeyFromTitle, "", kLongCaption.c_str(), "Test page",
     Dismiss::Escape, "short", "\"Password\"=hex:73,68,6f,72,74"},
    {"LongTitleCloseKeyThenMouse", WayIn::CloseByKey, "", "e2e", kLongTitle.c_str(), Dismiss::Mouse,
     "Short title", "\"Edit Title\"=\"Short title\""},
    {"LongTitleLeftForTheCaptionThenReturn", WayIn::TitleLeftForCaption, "", "e2e", kLongTitle.c_str(),
     Dismiss::Return, "Short title", "\"Edit Title\"=\"Short title\""},
};

class FailedReadTest : public PanelTest, public ::testing::WithParamInterface<FailedRead> {
protected:
    // The middle of a control at x,y w×h in dialog units of the panel.
    void ClickControl(unsigned long panel, int x, int y, int w, int h) {
        XSession::Geometry g = x_->WindowGeometry(panel);
        x_->ClickAt(panel, (x + w / 2) * g.width / kPanelWidthUnits, (y + h / 2) * g.height / kPanelHeightUnits);
    }
    void ClickClose(unsigned long panel) { ClickControl(panel, 210, 208, 50, 14); }
    // A message box's OK: 50x14 dialog units at the bottom right, a font
    // height (about 10 units across, 8 down) from the edges.
    void ClickOk(unsigned long panel, unsigned long box) {
        XSession::Geometry p = x_->WindowGeometry(panel);
        const double unitX = p.width / static_cast<double>(kPanelWidthUnits);
        const double unitY = p.height / static_cast<double>(kPanelHeightUnits);
        XSession::Geometry b = x_->WindowGeometry(box);
        x_->ClickAt(box, b.width - static_cast<int>(35 * unitX), b.height - static_cast<int>(15 * unitY));
    }
};

TEST_P(FailedReadTest, ShowsOneBoxThenWaitsInTheFieldWithItsTextSelected) {
    const FailedRead& c = GetParam();
    WriteSettings(20, c.storedTitle);
    WriteFile(settingsPath(), WithValue(ReadFile(settingsPath()), "Password", HexBytes(c.storedCaption)));
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);

    switch (c.way) {
        case WayIn::RateByTab:
            // Browse has the focus; the rate edit is the eighth tab stop.
            x_->Key("Tab Tab Tab Tab Tab Tab Tab");
            x_->Type(c.typedRate);
            x_->Key("Tab");
            break;
        case WayIn::CloseByClick:
            ClickClose(panel);
            break;
        case WayIn::CloseByClickFromTitle:
            // Leaving the title reads the dialog before Close would.
            x_->Key("Tab");
            ClickClose(panel);
            break;
        case WayIn::CloseByKeyFromTitle:
            // The shortcut moves the focus to Close first, as a click does.
            x_->Key("Tab alt+c");
            break;
        case WayIn::CloseByKey:
            x_->Key("alt+c");
            break;
        case WayIn::TitleLeftForCaption:
            // The failed read sends the focus back from one edit to another.
            x_->Key("Tab");
            ClickControl(panel, 70, 81, 93, 13);
            break;
    }
    unsigned long box = x_->WaitForWindow("quorvane", 5);
    ASSERT_NE(box, 0u) << "no message";
    EXPECT_FALSE(WaitUntil([&] { return x_->CountWindows("quorvane") > 1; }, 0.5, 0.1)) << "a box on a box";

    switch (c.dismiss) {
        case Dismiss::Return:
            x_->Key("Return");
            break;
        case Dismiss::Escape:
            x_->Key("Escape");
            break;
        case Dismiss::Mouse:
            ClickOk(panel, box);
            break;
    }
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane", 5));
    EXPECT_FALSE(WaitUntil([&] { return x_->FindWindow("quorvane") != 0; }, 1.5, 0.1)) << "the message came back";

    // Typing replaces the whole text of the failing field, so Close now reads it.
    x_->Type(c.retyped);
    x_->Key("alt+c");
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_NE(ReadFile(settingsPath()).find(std::string(c.savedLine) + "\n"), std::string::npos)
        << ReadFile(settingsPath());
}

INSTANTIATE_TEST_SUITE_P(WaysIn, FailedReadTest, ::testing::ValuesIn(kFailedReads),
                         [](const ::testing::TestParamInfo<FailedRead>& info) { return info.param.name; });

using Panel = PanelTest;

TEST_F(Panel, ARefusedKeyKeepsTheSelectionForTheNextOne) {
    WriteSettings(20);
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    // Tab selects the whole "20"; "-" is refused, "5" replaces the selection.
    x_->Key("Tab Tab Tab Tab Tab Tab Tab");
    x_->Key("minus 5");
    x_->Key("Tab");
    EXPECT_FALSE(WaitUntil([&] { return x_->FindWindow("quorvane") != 0; }, 1, 0.1)) << "a rate rule applied";
    x_->Key("alt+c");
    ASSERT_EQ(WaitForExit(), 0);
    EXPECT_NE(ReadFile(settingsPath()).find("\"User freq\"=hex:05,00,00,00\n"), std::string::npos)
        << ReadFile(settingsPath());
}

}  // namespace

}  // namespace e2e

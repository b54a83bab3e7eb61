// Dialog units to pixels, and the scale taken from the X server's resolution.
#include <gtest/gtest.h>

#include "app/grab_dlg.h"
#include "dialog/dialog_units.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace {

using platform::DialogUnits;

TEST(DialogUnits, QuarterAverageWidthAndEighthHeight) {
    DialogUnits du(6.0, 13.0);  // the templates' own font at 96 dpi
    EXPECT_EQ(du.X(276), 414);
    EXPECT_EQ(du.Y(238), 387);
    EXPECT_EQ(du.X(4), 6);
    EXPECT_EQ(du.Y(8), 13);
}

TEST(DialogUnits, NeighboursThatTouchStillTouch) {
    DialogUnits du(6.19, 13.0);
    // Rate edit 85..115 and a control starting at 115 would share an edge.
    platform::PixelRect left = du.Rect(85, 177, 30, 12);
    platform::PixelRect right = du.Rect(115, 177, 8, 12);
    EXPECT_EQ(left.x + left.width, right.x);
    EXPECT_EQ(left.y, right.y);
    EXPECT_EQ(left.height, right.height);
}

TEST(DialogUnits, DoubleScaleIsTwiceTheSizeWithinAPixel) {
    DialogUnits one(6.19, 13.0), two(6.19 * 2, 13.0 * 2);
    const res::DialogTemplate& t = res::GrabDialogTemplate();
    for (size_t i = 0; i < t.controlCount; ++i) {
        const res::ControlTemplate& c = t.controls[i];
        platform::PixelRect a = one.Rect(c.x, c.y, c.width, c.height);
        platform::PixelRect b = two.Rect(c.x, c.y, c.width, c.height);
        EXPECT_NEAR(b.x, 2 * a.x, 1) << c.caption;
        EXPECT_NEAR(b.width, 2 * a.width, 2) << c.caption;
        EXPECT_NEAR(b.height, 2 * a.height, 2) << c.caption;
    }
}

TEST(DialogUnits, EveryControlLiesInsideItsDialog) {
    for (const res::DialogTemplate* t : {&res::GrabDialogTemplate(), &res::AboutDialogTemplate()}) {
        for (size_t i = 0; i < t->controlCount; ++i) {
            const res::ControlTemplate& c = t->controls[i];
            bool combo = c.kind == platform::ControlKind::ComboBox;  // height includes the list
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.x + c.width, t->width) << c.caption;
            if (!combo) {
                EXPECT_LE(c.y + c.height, t->height) << c.caption;
            }
        }
    }
}

struct DpiCase {
    const char* resources;
    double dpi;
};

TEST(XftDpi, FoundInTheResourceText) {
    const DpiCase cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"*background:\tgrey\nXft.dpi:  120\nXft.antialias:\t1\n", 120},
        {"Xft.dpi:\t96.5", 96.5},
        {"Xft.dpi: 96\nXft.dpi: 144\n", 144},  // the last one wins
        {"", 0},
        {"Xft.antialias:\t1\n", 0},
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t\n", 0},
        {"XXft.dpi:\t192\n", 0},
    };
    for (const DpiCase& c : cases) EXPECT_DOUBLE_EQ(platform::ParseXftDpi(c.resources), c.dpi) << c.resources;
}

TEST(XftDpi, ScreenSizeFallbackAndScale) {
    EXPECT_NEAR(platform::DpiFromScreenSize(1280, 325), 100.0, 0.05);  // Xvfb's default
    EXPECT_EQ(platform::DpiFromScreenSize(1280, 0), 0);
    EXPECT_EQ(platform::DpiFromScreenSize(0, 300), 0);
    EXPECT_DOUBLE_EQ(platform::ScaleForDpi(96), 1.0);
    EXPECT_DOUBLE_EQ(platform::ScaleForDpi(192), 2.0);
    EXPECT_DOUBLE_EQ(platform::ScaleForDpi(0), 1.0);     // unknown
    EXPECT_DOUBLE_EQ(platform::ScaleForDpi(5000), 1.0);  // absurd
}

TEST(GrabDialogModel, HoldsEveryControlOfTheTemplateWithItsKindAndCaption) {
    platform::DialogModel model;
    app::BuildGrabDialogModel(model);
    const res::DialogTemplate& t = res::GrabDialogTemplate();
    size_t withId = 0;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const res::ControlTemplate& c = t.controls[i];
        if (c.id == res::kNoId) continue;
        ++withId;
        ASSERT_TRUE(model.Has(c.id)) << c.id;
        EXPECT_EQ(model.control(c.id).kind, c.kind);
        EXPECT_EQ(model.Text(c.id), c.caption);
        EXPECT_TRUE(model.IsEnabled(c.id));  // nothing is disabled in the template
    }
    // The sixteen of the panel, the three for unattended use, Upload, the
    // page style, Open page, Privacy, the screen area, "Encode only what changed", Schedule and Monitoring.
    EXPECT_EQ(withId, 27u);
    EXPECT_EQ(model.ids().size(), withId);
}

TEST(GrabDialogTemplate, TabStopsFollowTheTemplateOrder) {
    // Browse first (it gets the focus on opening), then the panel's own
    // order, the controls for unattended use, then Upload, the page style,
    // Open page, Privacy, the screen area, "Encode only what changed", Schedule and Monitoring; the radio buttons,
    // labels, group boxes and the status line take no focus.
    const res::DialogTemplate& t = res::GrabDialogTemplate();
    std::vector<int> tabs;
    for (size_t i = 0; i < t.controlCount; ++i)
        if (t.controls[i].tabStop) tabs.push_back(t.controls[i].id);
    const std::vector<int> expected = {1004, 1015, 1008, 1011, 1018, 1009, 1013, 1005, 1006,
                                       1014, 1,    1010, 1012, 1021, 1030, 1031, 1022, 1040, 1041, 1023, 1050, 1051, 1025, 1024};
    EXPECT_EQ(tabs, expected);
}

TEST(GrabDialogTemplate, ControlsForUnattendedUseFitBesideTheOthers) {
    const res::DialogTemplate& t = res::GrabDialogTemplate();
    auto find = [&t](int id) -> const res::ControlTemplate* {
        for (size_t i = 0; i < t.controlCount; ++i)
            if (t.controls[i].id == id) return &t.controls[i];
        return nullptr;
    };
    auto inside = [](const res::ControlTemplate& c, int x, int y, int w, int h) {
        return c.x >= x && c.y >= y && c.x + c.width <= x + w && c.y + c.height <= y + h;
    };
    auto overlap = [](const res::ControlTemplate& a, const res::ControlTemplate& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    const res::ControlTemplate* keepGoing = find(res::IDC_KEEP_GOING);
    ASSERT_NE(keepGoing, nullptr);
    EXPECT_TRUE(inside(*keepGoing, 13, 145, 247, 52)) << "in the Host PC group";
    for (int id : {res::IDC_KEEP_GOING, res::IDC_START_AT_LOGIN, res::IDC_STATUS, res::IDC_PAGE_STYLE,
                   res::IDC_OPEN_PAGE, res::IDC_CHANGES_ONLY}) {
        const res::ControlTemplate* c = find(id);
        ASSERT_NE(c, nullptr) << id;
        // A list's height includes its dropped-down part: only its field counts.
        res::ControlTemplate own = *c;
        if (c->kind == platform::ControlKind::ComboBox) own.height = 13;
        EXPECT_TRUE(inside(own, 0, 0, t.width, t.height)) << id;
        for (size_t i = 0; i < t.controlCount; ++i) {
            const res::ControlTemplate& other = t.controls[i];
            if (&other == c || other.kind == platform::ControlKind::GroupBox) continue;
            res::ControlTemplate field = other;
            if (other.kind == platform::ControlKind::ComboBox) field.height = 13;
            EXPECT_FALSE(overlap(own, field)) << id << " over the control at " << other.x << "," << other.y;
        }
    }
    // The status line takes the row under the buttons.
    EXPECT_GE(find(res::IDC_STATUS)->y, find(res::IDOK)->y + find(res::IDOK)->height);
}

}  // namespace

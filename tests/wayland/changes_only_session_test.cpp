// "Encode changes only" in a headless sway session: every file is byte for
// byte what cjpeg -restart 1 makes of the screen, row for row, but for the
// rows of the ticker that changes on its own; the portal's stream tells
// what changed in each frame, and a change drawn on the output is coded
// from what it told.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "imagefile/row_coded_jpeg.h"
#include "process/session_type.h"
#include "session_panel.h"
#include "session_parts.h"
#include "tests/unit/reference_jpeg.h"
#include "wayland_session.h"

namespace {

wl::WaylandSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session = new wl::WaylandSession; }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// The portal's screen, keeping what each capture was told had changed.
class ToldScreen : public platform::wayland::PortalScreen {
public:
    struct Told {
        bool known = false;
        std::vector<platform::ClientArea> areas;
    };
    ToldScreen() : PortalScreen(platform::X11Screen::Open()) {}
    bool TakeChangedAreas(std::vector<platform::ClientArea>* areas) override {
        bool known = PortalScreen::TakeChangedAreas(areas);
        told.push_back({known, *areas});
        return known;
    }
    std::vector<Told> told;
};

std::string Told(const std::vector<ToldScreen::Told>& told) {
    std::string text;
    for (const ToldScreen::Told& t : told) {
        text += t.known ? "[" : "[unknown";
        for (const platform::ClientArea& a : t.areas)
            text += " " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                    std::to_string(a.height);
        text += "]";
    }
    return text;
}

// The file's rows are the reference encoder's of `rgb` (w x h), but for
// rows from `skipFrom` on.
void ExpectReferenceRows(const std::string& jpeg, const std::string& rgb, int width, int height, int quality,
                         size_t skipFrom) {
    imagefile::RowCodedJpeg file, reference;
    ASSERT_TRUE(imagefile::SplitRowCodedJpeg(jpeg, &file));
    std::vector<uint8_t> pixels(rgb.begin(), rgb.end());
    ASSERT_TRUE(imagefile::SplitRowCodedJpeg(jpegtest::ReferenceJpeg(pixels, width, height, quality), &reference));
    ASSERT_EQ(file.header, reference.header);
    ASSERT_EQ(file.rows.size(), reference.rows.size());
    for (size_t row = 0; row < std::min(skipFrom, file.rows.size()); ++row)
        EXPECT_EQ(file.rows[row], reference.rows[row]) << row;
}

TEST(ChangesOnlySession, RowsAboveTheTickerAreTheReferenceEncodersInEveryFile) {
    ASSERT_TRUE(platform::IsWaylandSession());
    e2e::TempDir dir;
    wl::Panel panel(dir.path());
    panel.Configure({});
    panel.SetFormat(settings::kFormatJpeg);
    panel.SetChangesOnly(true);
    panel.SetIntervalSeconds(1);
    const std::string image = dir.path() + "/Quorvane.jpg";
    panel.Start();
    // The rows the ticker touches change between grim's picture and ours.
    const size_t firstTickerRow = size_t(wl::kTicker.y / imagefile::kMcuRowPixels);
    std::string last;
    for (int picture = 0; picture < 3; ++picture) {
        SCOPED_TRACE(picture);
        ASSERT_TRUE(panel.TickUntil([&] { return e2e::FileExists(image) && e2e::ReadFile(image) != last; },
                                    e2e::kPatience))
            << ::testing::PrintToString(panel.Messages());
        last = e2e::ReadFile(image);
        ExpectReferenceRows(last, session->ReferenceRgb(), wl::kOutputWidth, wl::kOutputHeight, panel.Quality(),
                            firstTickerRow);
    }
    EXPECT_TRUE(panel.Messages().empty());
}

// An X window repainted in a new colour: the cast's damage tells its rows
// (mapped into the area grabbed), only what it told and the sampled rows
// are looked at, and the file is the reference encoder's of the new screen.
TEST(ChangesOnlySession, AChangeDrawnOnTheOutputIsCodedFromTheCastsDamage) {
    ASSERT_TRUE(platform::IsWaylandSession());
    struct Case {
        const char* name;
        std::string screenArea;
        wl::Rect area;  // on the output
    };
    // The region holds the probe's lower part and not the ticker.
    const Case cases[] = {
        {"the whole output", "", {0, 0, wl::kOutputWidth, wl::kOutputHeight}},
        {"a region of it", "region:640,96,600,304", {640, 96, 600, 304}},
    };
    wl::ProbeWindow probe;
    ASSERT_TRUE(session->WaitForWindow("QvProbe"));
    unsigned long colour = wl::ProbeWindow::kColour;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        auto owned = std::make_unique<ToldScreen>();
        ToldScreen* screen = owned.get();
        wl::Panel panel(dir.path(), std::move(owned));
        wl::PanelOptions options;
        options.screenArea = c.screenArea;
        panel.Configure(options);
        panel.SetFormat(settings::kFormatJpeg);
        panel.SetChangesOnly(true);
        panel.SetIntervalSeconds(1);
        const std::string image = dir.path() + "/Quorvane.jpg";
        panel.Start();
        ASSERT_TRUE(panel.TickUntil([&] { return e2e::FileExists(image); }, e2e::kPatience))
            << ::testing::PrintToString(panel.Messages());
        const size_t before = screen->told.size();
        colour = colour == wl::ProbeWindow::kColour ? 0xcc3366 : wl::ProbeWindow::kColour;
        probe.Repaint(colour);
        // The probe's rows inside the area; what is told counts in the output's.
        const int probeTop = std::max(wl::kProbe.y, c.area.y);
        const int probeEnd = std::min(wl::kProbe.y + wl::kProbe.height, c.area.y + c.area.height);
        auto toldTheProbe = [&] {
            for (size_t i = before; i < screen->told.size(); ++i) {
                if (!screen->told[i].known) continue;
                for (const platform::ClientArea& a : screen->told[i].areas)
                    if (a.y <= probeTop && a.y + a.height >= probeEnd) return true;
            }
            return false;
        };
        std::string last = e2e::ReadFile(image);
        ASSERT_TRUE(panel.TickUntil([&] { return toldTheProbe() && e2e::ReadFile(image) != last; }, e2e::kPatience))
            << Told(screen->told);
        // The file with the change, and those of the next two captures.
        for (int picture = 0; picture < 3; ++picture) {
            SCOPED_TRACE(picture);
            const size_t captures = screen->told.size();
            if (picture > 0) {
                ASSERT_TRUE(panel.TickUntil([&] { return screen->told.size() > captures; }, e2e::kPatience));
            }
            last = e2e::ReadFile(image);
            const std::string rgb = wl::CutRgb(session->ReferenceRgb(), wl::kOutputWidth, c.area.x, c.area.y,
                                               c.area.width, c.area.height);
            const size_t tickerRow = c.area.y + c.area.height > wl::kTicker.y
                                         ? size_t((wl::kTicker.y - c.area.y) / imagefile::kMcuRowPixels)
                                         : size_t(-1);
            ExpectReferenceRows(last, rgb, c.area.width, c.area.height, panel.Quality(), tickerRow);
        }
        // Every capture after the first was told what changed, and none
        // was told the whole output. (The compositor tells one rectangle
        // holding all it redrew: the probe's and the ticker's may hold
        // every row of the region.)
        ASSERT_GE(screen->told.size(), 3u);
        for (size_t i = 1; i < screen->told.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(screen->told[i].known);
            for (const platform::ClientArea& a : screen->told[i].areas)
                EXPECT_FALSE(a.y <= 0 && a.y + a.height >= wl::kOutputHeight) << a.y << " " << a.height;
        }
        EXPECT_TRUE(panel.Messages().empty()) << ::testing::PrintToString(panel.Messages());
        std::cout << c.name << ": told " << Told(screen->told) << "\n";
    }
}

}  // namespace

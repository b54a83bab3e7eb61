// "Encode changes only" in a headless sway session: the portal's stream
// tells no damage, so every row is compared with the last frame's; every
// file is still byte for byte what cjpeg -restart 1 makes of the screen,
// row for row, but for the rows of the ticker that changes on its own.
#include <gtest/gtest.h>

#include <string>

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
        imagefile::RowCodedJpeg file, reference;
        ASSERT_TRUE(imagefile::SplitRowCodedJpeg(last, &file));
        const std::string rgb = session->ReferenceRgb();
        std::vector<uint8_t> pixels(rgb.begin(), rgb.end());
        ASSERT_TRUE(imagefile::SplitRowCodedJpeg(
            jpegtest::ReferenceJpeg(pixels, wl::kOutputWidth, wl::kOutputHeight, panel.Quality()), &reference));
        ASSERT_EQ(file.header, reference.header);
        ASSERT_EQ(file.rows.size(), reference.rows.size());
        for (size_t row = 0; row < firstTickerRow; ++row) EXPECT_EQ(file.rows[row], reference.rows[row]) << row;
    }
    EXPECT_TRUE(panel.Messages().empty());
}

}  // namespace

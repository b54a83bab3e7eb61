// "Encode only what changed" on the control panel: its value in the
// settings file, the check box that only JPEG enables, and cycles whose
// files are the reference encoder's with it on and the plain writer's
// with it off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imagefile/row_coded_jpeg.h"
#include "program_run.h"
#include "res/control_ids.h"
#include "settings/changes_settings.h"
#include "settings_file_support.h"
#include "tests/fakes/fake_registry.h"
#include "tests/unit/image_test_support.h"
#include "tests/unit/reference_jpeg.h"

namespace {

using namespace res;
using platform::Notification;

TEST(ChangesOnlySetting, RoundTripAndMissingOrDamagedMeansOff) {
    fakes::FakeRegistry registry;
    platform::HKEY root = 0, key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &root), 0);
    ASSERT_EQ(registry.RegCreateKeyExA(root, "Software\\.1k4r3", &key, &disposition), 0);
    int32_t on = 0;
    EXPECT_FALSE(settings::LoadChangesOnly(registry, key, on));
    EXPECT_EQ(on, 0);
    ASSERT_TRUE(settings::SaveChangesOnly(registry, key, 1));
    EXPECT_TRUE(settings::LoadChangesOnly(registry, key, on));
    EXPECT_EQ(on, 1);
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {{"two bytes", {1, 0}}, {"not 0 or 1", {2, 0, 0, 0}}, {"a high byte set", {1, 0, 0, 1}}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        registry.RegSetValueExA(key, settings::kChangesOnlyValue, platform::REG_BINARY, b.bytes.data(),
                                static_cast<uint32_t>(b.bytes.size()));
        int32_t field = 0;
        settings::LoadChangesOnly(registry, key, field);
        EXPECT_EQ(field, 0);
    }
}

class ChangesOnlyPanel : public testing::Test {
protected:
    void Prepare(ProgramRun& run) {
        run.values.settings.pagePath = folder / "cam.html";
        run.values.settings.outputDir = folder.path() + "/";
        run.values.settings.imageBaseName = "Quorvane";
        run.values.settings.addText = 0;
        run.values.settings.addDateStamp = 0;
        run.values.settings.grabForeground = 0;
        run.dialog.SetCheck(IDC_GRAB_FOREGROUND, false);
    }
    // Ticks until the next image is written.
    void NextImage(ProgramRun& run) {
        int before = run.screen.captures;
        for (int i = 0; i < 60 && run.screen.captures == before; ++i) {
            run.clock.now += 1;
            run.dlg->OnTimer(app::kGrabTimerId);
        }
        ASSERT_GT(run.screen.captures, before);
    }
    std::string Image() {
        std::vector<uint8_t> bytes = imagetest::ReadBytes(folder / "Quorvane.jpg");
        return std::string(bytes.begin(), bytes.end());
    }
    static std::vector<uint8_t> ScreenRgb(const fakes::FakeScreen& screen) {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < screen.pixels.size(); i += 4)
            rgb.insert(rgb.end(), {screen.pixels[i + 2], screen.pixels[i + 1], screen.pixels[i]});
        return rgb;
    }
    static void Paint(fakes::FakeScreen& screen, int y0, int rows, uint8_t shade) {
        for (int y = y0; y < y0 + rows; ++y)
            for (int x = 0; x < screen.width; ++x) {
                uint8_t* p = &screen.pixels[(size_t(y) * size_t(screen.width) + size_t(x)) * 4];
                p[0] = shade;
                p[1] = static_cast<uint8_t>(x);
                p[2] = static_cast<uint8_t>(y * 3);
            }
    }
    testfiles::TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";
};

TEST_F(ChangesOnlyPanel, TheCheckBoxIsStoredAndLoadedWithoutAFailureCode) {
    {
        ProgramRun first(file);
        EXPECT_FALSE(first.dialog.IsChecked(IDC_CHANGES_ONLY));
        first.Toggle(IDC_CHANGES_ONLY);
        EXPECT_EQ(first.values.changesOnly, 1);
        first.dlg->OnOK();
    }
    EXPECT_NE(settings_test::ReadFile(file).find("\"Encode changes only\"=hex:01,00,00,00"), std::string::npos);
    ProgramRun second(file);
    EXPECT_TRUE(second.boxes.shown.empty());
    EXPECT_TRUE(second.dialog.IsChecked(IDC_CHANGES_ONLY));
    EXPECT_EQ(second.values.changesOnly, 1);
}

TEST_F(ChangesOnlyPanel, NeverSetCloseWritesNoValue) {
    { ProgramRun first(file); }
    {
        ProgramRun second(file);
        second.dlg->OnOK();
    }
    EXPECT_EQ(settings_test::ReadFile(file).find("Encode changes"), std::string::npos);
}

TEST_F(ChangesOnlyPanel, OnlyJpegEnablesTheCheckBox) {
    ProgramRun run(file);
    EXPECT_TRUE(run.dialog.IsEnabled(IDC_CHANGES_ONLY));
    run.Pick(IDC_FORMAT, settings::kFormatBmp);
    EXPECT_FALSE(run.dialog.IsEnabled(IDC_CHANGES_ONLY));
    run.Pick(IDC_FORMAT, settings::kFormatJpeg);
    EXPECT_TRUE(run.dialog.IsEnabled(IDC_CHANGES_ONLY));
}

// The fake screen tells nothing of what changed: every row is compared.
TEST_F(ChangesOnlyPanel, CyclesWriteTheReferenceFileWithItOnAndThePlainOneWithItOff) {
    ProgramRun run(file);
    Prepare(run);
    run.screen.Fill(0x305070);
    Paint(run.screen, 100, 30, 90);
    const int quality = run.dialog.Position(IDC_QUALITY);
    run.Toggle(IDC_CHANGES_ONLY);
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    NextImage(run);
    EXPECT_EQ(Image(), jpegtest::ReferenceJpeg(ScreenRgb(run.screen), 320, 240, quality));
    for (int y : {0, 120, 230}) {
        SCOPED_TRACE(y);
        Paint(run.screen, y, 10, static_cast<uint8_t>(y));
        NextImage(run);
        EXPECT_EQ(Image(), jpegtest::ReferenceJpeg(ScreenRgb(run.screen), 320, 240, quality));
    }
    // The paused frame and back: a picture of its own, then the screen
    // again with no row of the paused one left in it.
    const std::string screenFile = Image();
    run.dlg->RequestPause(true);
    for (int i = 0; i < 3; ++i) {
        run.clock.now += 1;
        run.dlg->OnTimer(app::kGrabTimerId);
    }
    ASSERT_FALSE(run.values.pausedWords.empty());
    imagefile::RowCodedJpeg paused;
    EXPECT_TRUE(imagefile::SplitRowCodedJpeg(Image(), &paused));
    EXPECT_NE(Image(), screenFile);
    run.dlg->RequestPause(false);
    NextImage(run);
    EXPECT_EQ(Image(), screenFile);

    // Off: the plain writer's file again, without a marker per row.
    run.Toggle(IDC_CHANGES_ONLY);
    NextImage(run);
    platform::MemoryBitmap shown(run.screen.CreateCompatibleBitmap(320, 240)->Describe());
    run.screen.CopyToBitmap(shown, {0, 0, 320, 240});
    platform::Palette palette{};
    std::vector<uint8_t> plain = imagetest::RgbPathJpeg(folder / "plain.jpg", shown, palette, quality);
    EXPECT_EQ(Image(), std::string(plain.begin(), plain.end()));
    EXPECT_TRUE(run.boxes.shown.empty());
}

}  // namespace

// The privacy guards' logic over fakes: which windows the patterns hide,
// the covered pixels, the paused frame, the stored values and the panel's
// cycle while locked, paused by request or with a hidden window in front.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/privacy_dlg.h"
#include "grab/capture.h"
#include "grab/privacy.h"
#include "program_run.h"
#include "settings_file_support.h"
#include "res/control_ids.h"
#include "tests/fakes/fake_registry.h"

namespace {

using platform::ClientArea;
using platform::Notification;
using platform::WindowRecord;
using namespace res;
using settings_test::TempFolder;

WindowRecord Window(const char* cls, const char* instance, const char* title, ClientArea area = {}) {
    WindowRecord w;
    w.windowClass = cls;
    w.instance = instance;
    w.title = title;
    w.area = area;
    return w;
}

TEST(HideRules, PatternsMatchClassInstanceOrTitle) {
    const WindowRecord firefox = Window("firefox", "Navigator", "My Bank - Mozilla Firefox");
    const WindowRecord vault = Window("Bitwarden", "bitwarden", "Bitwarden");
    const WindowRecord term = Window("XTerm", "xterm", "ann@pc: ~");
    struct Case {
        const char* text;
        bool firefox, vault, term;
    } cases[] = {
        {"class:firefox", true, false, false},
        {"CLASS:FireFox", true, false, false},          // case-insensitive, prefix too
        {"instance:navigator", true, false, false},
        {"class:navigator", false, false, false},       // the instance is not the class
        {"title:*bank*", true, false, false},
        {"bitwarden", false, true, false},              // bare: the class...
        {"navigator", true, false, false},              // ... the instance ...
        {"ann@pc:*", false, false, true},               // ... or the title
        {"  xterm ;; class:firefox ;", true, false, true},  // blanks and empty parts
        {"x?erm", false, false, true},
        {"[bx]*", false, true, true},
        {"", false, false, false},
        {";;  ;", false, false, false},
        {"title:", false, false, false},                // an empty pattern hides nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        grab::HideRules rules = grab::ParseHideRules(c.text, false);
        EXPECT_EQ(grab::Matches(rules, firefox), c.firefox);
        EXPECT_EQ(grab::Matches(rules, vault), c.vault);
        EXPECT_EQ(grab::Matches(rules, term), c.term);
    }
}

TEST(HideRules, NotificationsAndThePopupsOfAHiddenClient) {
    std::vector<WindowRecord> windows = {
        Window("KeePassXC", "keepassxc", "Passwords", {0, 0, 100, 100}),
        Window("Dunst", "dunst", "", {200, 0, 50, 20}),
        Window("", "", "", {10, 10, 30, 30}),   // a menu of KeePassXC
        Window("", "", "", {60, 60, 30, 30}),   // a tooltip of the terminal
        Window("XTerm", "xterm", "ann@pc", {300, 0, 80, 80}),
    };
    windows[0].client = 7;
    windows[1].notification = true;
    windows[1].client = 9;
    windows[2].popup = true;
    windows[2].client = 7;
    windows[3].popup = true;
    windows[3].client = 8;
    windows[4].client = 8;
    auto lefts = [](const std::vector<ClientArea>& areas) {
        std::set<int> xs;
        for (const ClientArea& a : areas) xs.insert(a.x);
        return xs;
    };
    EXPECT_EQ(lefts(grab::HiddenAreas(grab::ParseHideRules("keepassxc", false), windows)), (std::set<int>{0, 10}));
    EXPECT_EQ(lefts(grab::HiddenAreas(grab::ParseHideRules("", true), windows)), (std::set<int>{200}));
    EXPECT_EQ(lefts(grab::HiddenAreas(grab::ParseHideRules("keepassxc", true), windows)),
              (std::set<int>{0, 10, 200}));
    // A client unknown (0) takes no popup with it.
    windows[0].client = 0;
    windows[2].client = 0;
    EXPECT_EQ(lefts(grab::HiddenAreas(grab::ParseHideRules("keepassxc", false), windows)), (std::set<int>{0}));
}

TEST(PausedColour, PixelValueInEachFormat) {
    platform::Palette palette{};
    palette[7] = platform::PaletteEntry{0x20, 0x20, 0x30, 0};  // the nearest to the paused colour
    palette[8] = platform::PaletteEntry{0xff, 0xff, 0xff, 0};
    struct Case {
        uint16_t bits;
        uint32_t red, green, blue;
        uint32_t value;
    } cases[] = {
        {32, 0xff0000, 0x00ff00, 0x0000ff, 0x1c2430},
        {32, 0, 0, 0, 0x1c2430},                     // no masks: 8-8-8
        {16, 0xf800, 0x07e0, 0x001f, (3u << 11) | (9u << 5) | 6u},   // 5-6-5
        {16, 0x7c00, 0x03e0, 0x001f, (3u << 10) | (4u << 5) | 6u},   // 5-5-5
        {8, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        platform::BitmapDescription d;
        d.bmBitsPixel = c.bits;
        d.redMask = c.red;
        d.greenMask = c.green;
        d.blueMask = c.blue;
        uint32_t value = 0;
        ASSERT_TRUE(grab::PixelValue(d, palette, grab::kPausedRed, grab::kPausedGreen, grab::kPausedBlue, &value));
        EXPECT_EQ(value, c.value);
    }
    platform::BitmapDescription four;
    four.bmBitsPixel = 4;
    uint32_t value = 0;
    EXPECT_FALSE(grab::PixelValue(four, palette, 1, 2, 3, &value));
}

// Where a window was a moment ago goes with it; a window gone before its
// names were known is covered where it was whatever the rules.
TEST(HideRules, RecentPlacesGoWithTheirWindow) {
    std::vector<WindowRecord> windows = {
        Window("KeePassXC", "keepassxc", "Passwords", {0, 0, 100, 100}),
        Window("", "", "", {10, 10, 30, 30}),  // its menu
        Window("XTerm", "xterm", "ann@pc", {300, 0, 80, 80}),
        WindowRecord{},  // unmapped a moment ago, never named
    };
    windows[0].client = windows[1].client = 7;
    windows[1].popup = true;
    windows[2].client = 8;
    windows[0].recentAreas = {{500, 0, 100, 100}};
    windows[1].recentAreas = {{510, 10, 30, 30}};
    windows[2].recentAreas = {{700, 0, 80, 80}};
    windows[3].namesUnknown = true;
    windows[3].recentAreas = {{900, 0, 10, 10}};
    auto lefts = [](const std::vector<ClientArea>& areas) {
        std::set<int> xs;
        for (const ClientArea& a : areas) xs.insert(a.x);
        return xs;
    };
    struct Case {
        const char* rules;
        std::set<int> covered;
    } cases[] = {
        {"keepassxc", {0, 500, 10, 510, 900}},
        {"xterm", {300, 700, 900}},
        {"nothing matches", {900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        EXPECT_EQ(lefts(grab::HiddenAreas(grab::ParseHideRules(c.rules, false), windows)), c.covered);
    }
}

constexpr uint32_t kPaused = 0x1c2430;

class PrivacyCapture : public testing::Test {
protected:
    PrivacyCapture() : screen(400, 300) {
        for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        screen.listsWindows = true;
        inputs.grabForeground = false;
    }
    int Capture() { return grab::CaptureFrame(screen, clock, inputs, frame, palette); }
    uint32_t FramePixel(int x, int y) const {
        const auto& bits = static_cast<const platform::MemoryBitmap&>(*frame.bitmap).bits();
        const uint8_t* p = &bits[static_cast<size_t>(y) * frame.description.bmWidthBytes + x * 4];
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    uint32_t ScreenPixel(int x, int y) const {
        const uint8_t* p = &screen.pixels[(static_cast<size_t>(y) * screen.width + x) * 4];
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    // Every pixel of the frame: covered inside `hidden` (screen coordinates
    // offset by the capture's origin), the screen's elsewhere.
    void ExpectCovered(const std::vector<ClientArea>& hidden, ClientArea captured) {
        int wrong = 0;
        for (int y = 0; y < frame.description.bmHeight; ++y) {
            for (int x = 0; x < frame.description.bmWidth; ++x) {
                int sx = captured.x + x, sy = captured.y + y;
                bool inside = false;
                for (const ClientArea& a : hidden)
                    inside = inside || (sx >= a.x && sx < a.x + a.width && sy >= a.y && sy < a.y + a.height);
                uint32_t want = inside ? kPaused : ScreenPixel(sx, sy);
                if (FramePixel(x, y) != want && ++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    fakes::FakeScreen screen;
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    grab::CapturedFrame frame;
    platform::Palette palette{};
};

TEST_F(PrivacyCapture, HiddenWindowsAreCoveredWhereverTheyAre) {
    screen.windows = {
        Window("Secret", "secret", "Vault", {20, 30, 50, 40}),
        Window("Other", "other", "Notes", {40, 40, 100, 100}),        // in front of it: not hidden
        Window("Secret", "secret", "Vault 2", {350, 250, 100, 100}),  // partly off the screen
        Window("Secret", "secret", "Vault 3", {-30, -20, 40, 30}),    // off the top left
    };
    inputs.hide = grab::ParseHideRules("class:secret", false);
    ASSERT_EQ(Capture(), 0);
    EXPECT_TRUE(frame.pausedWords.empty());
    ExpectCovered({{20, 30, 50, 40}, {350, 250, 100, 100}, {-30, -20, 40, 30}}, {0, 0, 400, 300});
}

TEST_F(PrivacyCapture, TheCaptionIsStampedOverTheCover) {
    screen.windows = {Window("Secret", "secret", "Vault", {0, 0, 400, 300})};
    inputs.hide = grab::ParseHideRules("secret", false);
    inputs.addText = true;
    inputs.captionText = "cam";
    ASSERT_EQ(Capture(), 0);
    ASSERT_EQ(screen.drawn.size(), 1u);
    EXPECT_EQ(FramePixel(0, 0), kPaused);
    EXPECT_EQ(FramePixel(1, screen.drawn[0].y), 0xffffffu) << "the caption's box is on top";
}

TEST_F(PrivacyCapture, ForegroundGrabCoversOthersInItsAreaAndPausesForAHiddenOne) {
    inputs.grabForeground = true;
    screen.window = ClientArea{100, 100, 120, 80};
    WindowRecord front = Window("Editor", "editor", "notes.txt", {98, 80, 124, 102});
    front.foreground = true;
    screen.windows = {front, Window("Tooltip", "secret", "", {200, 150, 50, 50})};
    inputs.hide = grab::ParseHideRules("instance:secret", false);
    ASSERT_EQ(Capture(), 0);
    ExpectCovered({{200, 150, 50, 50}}, screen.window);

    screen.windows[0].windowClass = "Secret";
    inputs.hide = grab::ParseHideRules("class:secret", false);
    screen.captures = 0;
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(frame.pausedWords, grab::kHiddenFocusWords);
    EXPECT_EQ(screen.captures, 0) << "nothing is read from the screen";
    EXPECT_EQ(frame.description.bmWidth, 120);
    EXPECT_EQ(frame.description.bmHeight, 80);
}

// Every way through the capture thaws the screen it froze; only a listing
// that can be trusted lets the screen's pixels out.
TEST_F(PrivacyCapture, AFailedListingPublishesThePausedFrameAndEveryFreezeIsThawed) {
    struct Case {
        const char* name;
        const char* rules;
        bool listsWindows, fails, foreground, failBitmap;
        const char* words;  // nullptr: the capture gives nothing
        int captures;
    } cases[] = {
        {"listed and covered", "secret", true, false, false, false, "", 1},
        {"the listing failed", "secret", true, true, false, false, grab::kUnlistedWords, 0},
        {"the listing failed, foreground grab", "secret", true, true, true, false, grab::kUnlistedWords, 0},
        {"a hidden window has the focus", "class:secret", true, false, true, false, grab::kHiddenFocusWords, 0},
        {"no bitmap", "secret", true, false, false, true, nullptr, 0},
        {"this backend lists no windows", "secret", false, false, false, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.listsWindows = c.listsWindows;
        screen.listingFails = c.fails;
        screen.failBitmap = c.failBitmap;
        screen.window = ClientArea{100, 100, 120, 80};
        WindowRecord secret = Window("Secret", "secret", "Vault", {100, 100, 120, 80});
        secret.foreground = true;
        screen.windows = {secret};
        inputs.grabForeground = c.foreground;
        inputs.hide = grab::ParseHideRules(c.rules, false);
        screen.captures = screen.freezes = screen.thaws = 0;
        frame = grab::CapturedFrame{};
        int result = Capture();
        EXPECT_EQ(screen.freezes, 1);
        EXPECT_EQ(screen.thaws, 1);
        EXPECT_EQ(screen.captures, c.captures) << "the screen read only from a trusted listing";
        if (!c.words) {
            EXPECT_NE(result, 0);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(frame.pausedWords, c.words);
        if (*c.words) {
            EXPECT_EQ(frame.description.bmWidth, c.foreground ? 120 : 400) << "the source's size";
            EXPECT_EQ(FramePixel(2, 2), kPaused);
        }
    }
    screen.failBitmap = false;
    inputs.hide = grab::HideRules{};
    screen.freezes = 0;
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(screen.freezes, 0) << "nothing to hide: the screen is never held";
}

// A backend that ties its frame off the interface thread answers Pending:
// nothing is read from the screen until the listing is done, and every
// freeze is thawed on the way out.
TEST_F(PrivacyCapture, APendingListingCopiesNothingUntilItIsDone) {
    screen.windows = {Window("Secret", "secret", "Vault", {20, 30, 50, 40})};
    screen.pendingListings = 2;
    inputs.hide = grab::ParseHideRules("secret", false);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Capture(), grab::kCapturePending);
        EXPECT_EQ(screen.captures, 0);
        EXPECT_FALSE(frame.bitmap);
    }
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(screen.captures, 1);
    EXPECT_EQ(screen.freezes, 3);
    EXPECT_EQ(screen.thaws, 3);
    ExpectCovered({{20, 30, 50, 40}}, {0, 0, 400, 300});
}

TEST_F(PrivacyCapture, WithoutRulesNothingIsListed) {
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(screen.listings, 0);
    ExpectCovered({}, {0, 0, 400, 300});
}

TEST_F(PrivacyCapture, PausedFrameIsOneColourWithTheWordsCaptionAndStamp) {
    inputs.pausedWords = grab::kLockedWords;
    inputs.lastWidth = 200;
    inputs.lastHeight = 100;
    inputs.addText = true;
    inputs.captionText = "cam";
    inputs.addDateStamp = true;
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(screen.captures, 0) << "nothing is read from the screen";
    EXPECT_EQ(frame.pausedWords, grab::kLockedWords);
    EXPECT_EQ(frame.description.bmWidth, 200);
    EXPECT_EQ(frame.description.bmHeight, 100);
    ASSERT_EQ(screen.drawn.size(), 3u);
    EXPECT_EQ(screen.drawn[0].text, grab::kLockedWords);
    EXPECT_EQ(screen.drawn[0].x, (200 - 6 * 28) / 2);  // centred
    EXPECT_LT(screen.drawn[0].y + 13, screen.drawn[1].y) << "above the caption in the middle";
    EXPECT_EQ(screen.drawn[1].text, "cam");
    // Outside the three text boxes: one colour.
    std::set<uint32_t> colours;
    for (int y = 0; y < 100; ++y) {
        bool textRow = false;
        for (const auto& d : screen.drawn) textRow = textRow || (y >= d.y && y < d.y + 13);
        if (!textRow) colours.insert(FramePixel(y % 200, y));
    }
    EXPECT_EQ(colours, (std::set<uint32_t>{kPaused}));

    // No frame before: the whole screen's size.
    inputs.lastWidth = inputs.lastHeight = 0;
    ASSERT_EQ(Capture(), 0);
    EXPECT_EQ(frame.description.bmWidth, 400);
    EXPECT_EQ(frame.description.bmHeight, 300);
}

TEST(PrivacySettings, RoundTripAndMissingOrDamagedMeansOff) {
    fakes::FakeRegistry registry;
    platform::HKEY root = 0, key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &root), 0);
    ASSERT_EQ(registry.RegCreateKeyExA(root, "Software\\.1k4r3", &key, &disposition), 0);
    settings::PrivacySettings loaded;
    EXPECT_FALSE(settings::LoadPrivacySettings(registry, key, loaded));
    EXPECT_EQ(loaded, settings::PrivacySettings{});

    settings::PrivacySettings s{1, "class:firefox; title:*Bank*", 1};
    ASSERT_TRUE(settings::SavePrivacySettings(registry, key, s));
    EXPECT_TRUE(settings::LoadPrivacySettings(registry, key, loaded));
    EXPECT_EQ(loaded, s);

    const uint8_t wrong[2] = {1, 0};
    registry.RegSetValueExA(key, "Pause when locked", platform::REG_BINARY, wrong, sizeof wrong);
    settings::PrivacySettings damaged;
    settings::LoadPrivacySettings(registry, key, damaged);
    EXPECT_EQ(damaged.pauseWhenLocked, 0) << "only a 4-byte 0 or 1 counts";
}

class FakeLocks : public platform::LockWatch {
public:
    void Start() override { ++starts; }
    bool Locked() const override { return locked; }
    bool Known() const override { return known; }
    bool Hears() const override { return hears; }
    bool locked = false;
    bool known = true;
    bool hears = true;
    int starts = 0;
};

class PanelPrivacy : public testing::Test {
protected:
    void Run(ProgramRun& run) {
        run.values.settings.pagePath = folder / "cam.html";
        run.values.settings.outputDir = folder.path() + "/";
    }
    void Tick(ProgramRun& run, int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            run.clock.now += 1;
            run.dlg->OnTimer(app::kGrabTimerId);
        }
    }
    TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";
};

TEST_F(PanelPrivacy, DialogValuesAreStoredAndLoadedWithoutAFailureCode) {
    {
        ProgramRun first(file);
        first.window.script = [](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
            EXPECT_FALSE(model.IsChecked(IDC_PRIVACY_LOCKED));
            model.UserSetCheck(IDC_PRIVACY_LOCKED, true);
            model.UserSetText(IDC_PRIVACY_HIDDEN, "class:keepassxc;title:*Bank*");
            model.UserSetCheck(IDC_PRIVACY_NOTIFICATIONS, true);
            EXPECT_TRUE(handlers.command(IDOK, Notification::Clicked));
        };
        first.dlg->OnCommand(IDC_PRIVACY, Notification::Clicked);
        EXPECT_EQ(first.values.privacy.hiddenWindows, "class:keepassxc;title:*Bank*");
        first.dlg->OnOK();
    }
    const std::string text = settings_test::ReadFile(file);
    EXPECT_NE(text.find("\"Pause when locked\"=hex:01,00,00,00"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Hidden windows\"=\"class:keepassxc;title:*Bank*\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Hide notifications\"=hex:01,00,00,00"), std::string::npos) << text;
    ProgramRun second(file);
    EXPECT_TRUE(second.boxes.shown.empty());
    EXPECT_EQ(second.values.privacy, (settings::PrivacySettings{1, "class:keepassxc;title:*Bank*", 1}));
    // Cancel keeps what was there.
    second.window.script = [](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
        EXPECT_TRUE(model.IsChecked(IDC_PRIVACY_LOCKED));
        EXPECT_EQ(model.Text(IDC_PRIVACY_HIDDEN), "class:keepassxc;title:*Bank*");
        model.UserSetCheck(IDC_PRIVACY_LOCKED, false);
        EXPECT_TRUE(handlers.command(IDCANCEL, Notification::Clicked));
    };
    second.dlg->OnCommand(IDC_PRIVACY, Notification::Clicked);
    EXPECT_EQ(second.values.privacy.pauseWhenLocked, 1);
}

TEST_F(PanelPrivacy, NeverSetCloseWritesNoPrivacyValues) {
    { ProgramRun first(file); }
    {
        ProgramRun second(file);
        second.dlg->OnOK();
    }
    const std::string text = settings_test::ReadFile(file);
    EXPECT_EQ(text.find("Pause when"), std::string::npos);
    EXPECT_EQ(text.find("Hidden windows"), std::string::npos);
}

TEST_F(PanelPrivacy, TheDialogSaysWhetherThisDesktopCanHideWindowsAndSeeALock) {
    FakeLocks locks;
    ProgramRun run(file, nullptr, &locks);
    std::string note;
    run.window.script = [&note](platform::DialogModel& model, const platform::DialogHandlers&) {
        note = model.Text(IDC_PRIVACY_NOTE);
    };
    run.dlg->OnCommand(IDC_PRIVACY, Notification::Clicked);
    EXPECT_EQ(note, app::LockNote(true) + " " + app::HidingNote(false));
    run.screen.listsWindows = true;
    run.dlg->OnCommand(IDC_PRIVACY, Notification::Clicked);
    EXPECT_EQ(note, app::LockNote(true) + " " + app::HidingNote(true));
    EXPECT_NE(app::HidingNote(false), app::HidingNote(true));
    // No bus, no logind session and no screen saver: no lock can be seen.
    locks.hears = false;
    run.dlg->OnCommand(IDC_PRIVACY, Notification::Clicked);
    EXPECT_EQ(note, app::LockNote(false) + " " + app::HidingNote(true));
    EXPECT_NE(app::LockNote(false), app::LockNote(true));
    run.screen.tellsSaver = true;
    run.dlg->OnCommand(IDC_PRIVACY, Notification::Clicked);
    EXPECT_EQ(note, app::LockNote(true) + " " + app::HidingNote(true));
}

// The status line names only the guards in force: "Pause while locked"
// where nothing can tell of a lock is no guard, and says so.
TEST_F(PanelPrivacy, TheStatusLineClaimsTheLockGuardOnlyWhereALockCanBeSeen) {
    struct Case {
        bool hears, saver;
        const char* said;
    } cases[] = {
        {true, false, "pauses when locked"},
        {false, true, "pauses when locked"},
        {false, false, "cannot see locks here"},
    };
    for (const Case& c : cases) {
        FakeLocks locks;
        locks.hears = c.hears;
        ProgramRun run(file, nullptr, &locks);
        Run(run);
        run.screen.tellsSaver = c.saver;
        run.dlg->SetPrivacySettings(settings::PrivacySettings{1, "", 0});
        run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
        EXPECT_NE(run.dlg->statusText().find(c.said), std::string::npos) << run.dlg->statusText();
        if (std::string(c.said) != "pauses when locked") {
            EXPECT_EQ(run.dlg->statusText().find("pauses when locked"), std::string::npos) << run.dlg->statusText();
        }
        run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    }
}

// At Start the lockers may not have answered yet; once they have, the
// guards told are the ones in force.
TEST_F(PanelPrivacy, TheLockGuardIsToldAgainOnceTheLockersHaveAnswered) {
    FakeLocks locks;
    locks.known = false;
    ProgramRun run(file, nullptr, &locks);
    Run(run);
    run.dlg->SetPrivacySettings(settings::PrivacySettings{1, "", 0});
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    EXPECT_NE(run.dlg->statusText().find("pauses when locked"), std::string::npos) << run.dlg->statusText();
    locks.known = true;
    locks.hears = false;
    Tick(run, 6);
    EXPECT_NE(run.dlg->statusText().find("cannot see locks here"), std::string::npos) << run.dlg->statusText();
}

TEST_F(PanelPrivacy, LockedOrPausedCyclesPublishThePausedFrameAndSaySo) {
    FakeLocks locks;
    ProgramRun run(file, nullptr, &locks);
    Run(run);
    run.values.settings.grabForeground = 0;
    run.dialog.SetCheck(IDC_GRAB_FOREGROUND, false);
    run.dlg->SetPrivacySettings(settings::PrivacySettings{1, "", 0});
    EXPECT_EQ(locks.starts, 1);
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    EXPECT_NE(run.dlg->statusText().find("pauses when locked"), std::string::npos) << run.dlg->statusText();
    Tick(run, 3);
    EXPECT_TRUE(run.values.pausedWords.empty());
    int capturesBefore = run.screen.captures;
    ASSERT_GT(capturesBefore, 0);

    struct Step {
        const char* name;
        bool locked, saver, request;
        const char* words;
    } steps[] = {
        {"a locker says locked", true, false, false, grab::kLockedWords},
        {"unlocked", false, false, false, ""},
        {"the display's screen saver", false, true, false, grab::kLockedWords},
        {"by request", false, false, true, grab::kRequestWords},
        {"by request while locked", true, false, true, grab::kRequestWords},
        {"resumed", false, false, false, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        locks.locked = step.locked;
        run.screen.saverOn = step.saver;
        run.dlg->RequestPause(step.request);
        int before = run.screen.captures;
        // One whole cycle of the 20 s default.
        Tick(run, 21);
        EXPECT_EQ(run.values.pausedWords, step.words);
        EXPECT_EQ(run.values.publish.state,
                  *step.words ? webpage::PublishState::Paused : webpage::PublishState::Grabbing);
        if (*step.words) {
            EXPECT_EQ(run.screen.captures, before) << "no screen read while paused";
            EXPECT_EQ(run.dlg->statusText().rfind(std::string(step.words) + " since ", 0), 0u)
                << run.dlg->statusText();
        } else {
            EXPECT_GT(run.screen.captures, before);
            EXPECT_EQ(run.dlg->statusText().rfind("Last image ", 0), 0u) << run.dlg->statusText();
        }
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "Quorvane.jpg"));
    EXPECT_TRUE(run.boxes.shown.empty());
}

// While the capture waits for its listing, the wait timer takes the capture
// step again: the picture is written as soon as it is ready, without waiting
// for the next second's tick, and the timer stops with the wait.
TEST_F(PanelPrivacy, ACaptureWaitingForItsListingIsWrittenAtTheWaitTimersTick) {
    ProgramRun run(file);
    Run(run);
    run.values.settings.grabForeground = 0;
    run.dialog.SetCheck(IDC_GRAB_FOREGROUND, false);
    run.values.cycle.intervalSeconds = 5;
    run.screen.listsWindows = true;
    run.dlg->SetPrivacySettings(settings::PrivacySettings{0, "class:secret", 0});
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    const std::string image = folder / "Quorvane.jpg";
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        std::filesystem::remove(image);
        run.screen.pendingListings = 3;
        // Begin, page, the capture's first try.
        Tick(run, cycle == 0 ? 3 : 5);
        ASSERT_EQ(run.values.cycle.cycleStep, grab::kStepCapture);
        ASSERT_TRUE(run.timer.running(app::kCaptureWaitTimerId));
        EXPECT_EQ(run.timer.periods[app::kCaptureWaitTimerId], app::kCaptureWaitPeriodMs);
        for (int i = 0; i < 2; ++i) run.dlg->OnTimer(app::kCaptureWaitTimerId);
        EXPECT_FALSE(std::filesystem::exists(image));
        run.dlg->OnTimer(app::kCaptureWaitTimerId);
        EXPECT_TRUE(std::filesystem::exists(image));
        EXPECT_EQ(run.values.cycle.cycleStep, grab::kStepWait);
        run.dlg->OnTimer(app::kCaptureWaitTimerId);
        EXPECT_FALSE(run.timer.running(app::kCaptureWaitTimerId));
    }
    // Stopped while waiting: the wait timer goes with the grab timer.
    run.screen.pendingListings = 100;
    Tick(run, 5);
    ASSERT_TRUE(run.timer.running(app::kCaptureWaitTimerId));
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    EXPECT_FALSE(run.timer.running(app::kCaptureWaitTimerId));
    EXPECT_FALSE(run.timer.running(app::kGrabTimerId));
    EXPECT_TRUE(run.boxes.shown.empty());
}

TEST_F(PanelPrivacy, NoPictureBeforeTheLockersHaveAnswered) {
    FakeLocks locks;
    locks.known = false;
    ProgramRun run(file, nullptr, &locks);
    Run(run);
    run.values.settings.grabForeground = 0;
    run.dialog.SetCheck(IDC_GRAB_FOREGROUND, false);
    run.dlg->SetPrivacySettings(settings::PrivacySettings{1, "", 0});
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    Tick(run, 10);
    EXPECT_EQ(run.screen.captures, 0) << "the screen was read before the lock was known";
    EXPECT_FALSE(std::filesystem::exists(folder / "Quorvane.jpg"));
    // The answer: locked, so the first picture is the paused frame.
    locks.locked = true;
    locks.known = true;
    Tick(run, 3);
    EXPECT_EQ(run.screen.captures, 0);
    EXPECT_EQ(run.values.pausedWords, grab::kLockedWords);
    EXPECT_TRUE(std::filesystem::exists(folder / "Quorvane.jpg"));
}

TEST_F(PanelPrivacy, CyclesWhoseWindowsCannotBeListedArePausedAndSaySo) {
    ProgramRun run(file);
    Run(run);
    run.values.settings.grabForeground = 0;
    run.dialog.SetCheck(IDC_GRAB_FOREGROUND, false);
    run.screen.listsWindows = true;
    run.dlg->SetPrivacySettings(settings::PrivacySettings{0, "class:secret", 0});
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    Tick(run, 3);
    ASSERT_TRUE(run.values.pausedWords.empty());
    for (bool fails : {true, false, true}) {
        SCOPED_TRACE(fails ? "the listing fails" : "listed again");
        run.screen.listingFails = fails;
        int before = run.screen.captures;
        Tick(run, 21);
        if (fails) {
            EXPECT_EQ(run.values.pausedWords, grab::kUnlistedWords);
            EXPECT_EQ(run.screen.captures, before) << "no screen read without a listing";
            EXPECT_EQ(run.values.publish.state, webpage::PublishState::Paused);
            EXPECT_EQ(run.dlg->statusText().rfind(std::string(grab::kUnlistedWords) + " since ", 0), 0u)
                << run.dlg->statusText();
        } else {
            EXPECT_TRUE(run.values.pausedWords.empty());
            EXPECT_GT(run.screen.captures, before);
        }
    }
    EXPECT_TRUE(run.boxes.shown.empty()) << "told on the status line, not in a box";
}

TEST_F(PanelPrivacy, OffMeansTheLockIsNotLookedAt) {
    FakeLocks locks;
    locks.locked = true;
    locks.known = false;
    ProgramRun run(file, nullptr, &locks);
    Run(run);
    run.screen.saverOn = true;
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    Tick(run, 3);
    EXPECT_EQ(locks.starts, 0);
    EXPECT_TRUE(run.values.pausedWords.empty());
    EXPECT_EQ(run.dlg->statusText().rfind("Last image ", 0), 0u) << run.dlg->statusText();
}

}  // namespace

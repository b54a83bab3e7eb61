// The program under Xvfb and openbox with "Pause while locked": a screen
// saver on a bus of the test's own locks, the X screen saver comes on, or
// --pause arrives, and the next images are the paused frame, the status
// file says so; unlocked or resumed, the screen again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "panel_fixture.h"
#include "session_bus.h"

namespace e2e {
namespace {

constexpr uint32_t kPaused = 0x1c2430;
constexpr uint32_t kRoot = 0x3a7d2c;  // the root window's colour: the screen

// A BMP as the program writes it: bottom-up rows of 24-bit BGR pixels (or 32-bit BGRX).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

bool ReadBmp(const std::string& path, Picture* picture) {
    std::string b = ReadFile(path);
    auto le = [&b](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    uint32_t offset = le(10);
    int width = static_cast<int>(le(18)), height = static_cast<int>(le(22));
    int bits = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    if ((bits != 24 && bits != 32) || width <= 0 || height <= 0) return false;
    const size_t bytes = static_cast<size_t>(bits / 8);
    size_t rowBytes = (static_cast<size_t>(width) * bytes + 3) / 4 * 4;
    if (b.size() < offset + rowBytes * static_cast<size_t>(height)) return false;
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->pixels[static_cast<size_t>(y) * width + x] =
                le(offset + (static_cast<size_t>(height - 1 - y) * rowBytes) + static_cast<size_t>(x) * bytes) &
                0xffffff;
    return true;
}

// How many pixels have `colour`, and how many are none of `allowed`.
void Count(const Picture& p, uint32_t colour, const std::vector<uint32_t>& allowed, size_t* same, size_t* other) {
    *same = *other = 0;
    for (uint32_t px : p.pixels) {
        if (px == colour) ++*same;
        bool ok = false;
        for (uint32_t a : allowed) ok = ok || px == a;
        if (!ok) ++*other;
    }
}

// The paused frame: one colour but for the black-on-white words, caption and stamp.
bool IsPaused(const Picture& p) {
    size_t same = 0, other = 0;
    Count(p, kPaused, {kPaused, 0x000000, 0xffffff}, &same, &other);
    return other == 0 && same > p.pixels.size() * 8 / 10;
}

// The screen: the root's colour, and never the paused one.
bool IsScreen(const Picture& p) {
    size_t same = 0, other = 0;
    Count(p, kRoot, {}, &same, &other);
    size_t paused = 0, unused = 0;
    Count(p, kPaused, {}, &paused, &unused);
    return paused == 0 && same > p.pixels.size() / 2;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Privacy : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        std::filesystem::create_directories(dir_.path() + "/dbus");
        std::filesystem::create_directories(dir_.path() + "/system");
        bus_ = std::make_unique<SessionBus>(dir_.path() + "/dbus");
        // logind, if any, is the test's own too.
        system_ = std::make_unique<SessionBus>(dir_.path() + "/system");
        e2e::Run({"xsetroot", "-solid", "#3a7d2c"}, x_->env());
    }
    void TearDown() override {
        PanelTest::TearDown();
        locker_.reset();
        logind_.reset();
        bus_.reset();
        system_.reset();
    }
    Environment Buses() const { return {bus_->env(), "DBUS_SYSTEM_BUS_ADDRESS=" + system_->address()}; }
    std::string image() const { return webDir() + "/Quorvane.bmp"; }
    std::string statusFile() const { return webDir() + "/Quorvane.json"; }

    // BMP, the live page (for its status file), every 5 s, pause when locked.
    void StartGrabbing(const std::vector<std::string>& options = {}) {
        StoredSettings s;
        s.title = "Test page";
        s.pagePath = webDir() + "/cam.html";
        s.caption = "e2e";
        s.rateSeconds = 5;
        s.grabForeground = false;
        s.moreLines = "\"Page style\"=hex:01,00,00,00\n\"Pause when locked\"=hex:01,00,00,00\n";
        std::string text = SettingsFileText(s);
        text.replace(text.find("\"User format\"=hex:00"), 20, "\"User format\"=hex:01");
        WriteFile(settingsPath(), text);
        std::vector<std::string> all = {"--start", "--verbose"};
        all.insert(all.end(), options.begin(), options.end());
        StartProgram(all, Buses());
        ASSERT_NE(WaitForPanel(), 0u);
    }
    // The next image written from now on, whole.
    Picture NextImage() {
        ino_t before = Inode(image());
        Picture p;
        EXPECT_TRUE(WaitUntil([&] { return Inode(image()) != before && ReadBmp(image(), &p); }, kPatience))
            << "no new image";
        return p;
    }
    // The first image after a change that takes effect at once may have been
    // captured just before it: the second one must show it.
    bool SecondImageIs(bool (*test)(const Picture&)) {
        NextImage();
        return test(NextImage());
    }
    bool StatusSays(const std::string& state) {
        return WaitUntil([&] {
            return ReadFile(statusFile()).find("\"state\": \"" + state + "\"") != std::string::npos;
        }, kPatience);
    }
    void StartLocker(const std::string& name, const std::string& path, const std::vector<std::string>& options = {}) {
        std::string record = dir_.path() + "/dbus/locker";
        std::vector<std::string> argv = {SCREENSAVER_FAKE, name, path, record};
        argv.insert(argv.end(), options.begin(), options.end());
        locker_ = std::make_unique<Process>(argv, Environment{bus_->env()}, dir_.path() + "/locker.log");
        ASSERT_TRUE(WaitUntil([&] { return FileExists(record + ".ready"); }, kPatience));
    }
    // A logind on the test's system bus that answers only after `delayMs`.
    void StartSlowLogind(int delayMs) {
        std::string record = dir_.path() + "/system/logind";
        logind_ = std::make_unique<Process>(
            std::vector<std::string>{SCREENSAVER_FAKE, "org.freedesktop.login1", "/org/freedesktop/login1/session/_31",
                                     record, "--delay-ms", std::to_string(delayMs)},
            Environment{"DBUS_SESSION_BUS_ADDRESS=" + system_->address()}, dir_.path() + "/logind.log");
        ASSERT_TRUE(WaitUntil([&] { return FileExists(record + ".ready"); }, kPatience));
    }
    void SetLocked(const std::string& name, const std::string& path, bool locked) {
        int status = -1;
        e2e::Run({"gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method", name + ".SetActive",
             locked ? "true" : "false"},
            {bus_->env()}, &status);
        ASSERT_EQ(status, 0);
    }

    std::unique_ptr<SessionBus> bus_, system_;
    std::unique_ptr<Process> locker_, logind_;
};

TEST_F(Privacy, EachScreenSaverOnTheSessionBusPausesWhileLocked) {
    struct Locker {
        const char* name;
        const char* path;
    } lockers[] = {
        {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
        {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    };
    for (const Locker& l : lockers) {
        SCOPED_TRACE(l.name);
        StartLocker(l.name, l.path);
        StartGrabbing();
        ASSERT_TRUE(IsScreen(NextImage()));
        SetLocked(l.name, l.path, true);
        EXPECT_TRUE(SecondImageIs(IsPaused));
        EXPECT_TRUE(StatusSays("paused")) << ReadFile(statusFile());
        EXPECT_NE(programLog().find("Paused: the screen is locked"), std::string::npos);
        SetLocked(l.name, l.path, false);
        EXPECT_TRUE(SecondImageIs(IsScreen));
        EXPECT_TRUE(StatusSays("grabbing")) << ReadFile(statusFile());
        x_->Key("Escape");
        EXPECT_EQ(WaitForExit(), 0);
        locker_.reset();
    }
}

TEST_F(Privacy, APcStartedLockedPublishesNoDesktop) {
    // logind, asked beside the screen saver, answers later than the
    // program waits: it may not hold up the screen saver's answer, nor may
    // the first picture be taken before that answer.
    StartSlowLogind(10000);
    StartLocker("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", {"--locked"});
    StartGrabbing();
    EXPECT_TRUE(IsPaused(NextImage())) << "the first picture showed the locked desktop";
    EXPECT_TRUE(IsPaused(NextImage()));
    EXPECT_TRUE(StatusSays("paused")) << ReadFile(statusFile());
}

TEST_F(Privacy, AStrangersUnlockChangesNothing) {
    const std::string name = "org.freedesktop.ScreenSaver", path = "/org/freedesktop/ScreenSaver";
    StartLocker(name, path, {"--locked"});
    StartGrabbing();
    ASSERT_TRUE(IsPaused(NextImage()));
    int status = -1;
    e2e::Run({"gdbus", "emit", "--session", "--object-path", path, "--signal", name + ".ActiveChanged", "false"},
             {bus_->env()}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(IsPaused(NextImage()));
    EXPECT_TRUE(IsPaused(NextImage()));
    EXPECT_NE(programLog().find("not the owner of " + name), std::string::npos) << programLog();
    SetLocked(name, path, false);
    EXPECT_TRUE(SecondImageIs(IsScreen));
}

TEST_F(Privacy, TheXScreenSaverPausesToo) {
    StartGrabbing();
    ASSERT_TRUE(IsScreen(NextImage()));
    e2e::Run({"xset", "s", "activate"}, x_->env());
    EXPECT_TRUE(SecondImageIs(IsPaused));
    EXPECT_TRUE(StatusSays("paused"));
    e2e::Run({"xset", "s", "reset"}, x_->env());
    EXPECT_TRUE(SecondImageIs(IsScreen));
}

TEST_F(Privacy, PauseAndResumeFromTheCommandLine) {
    StartGrabbing();
    ASSERT_TRUE(IsScreen(NextImage()));
    Environment env = Buses();
    int status = -1;
    Process pause({QUORVANE_EXE, "--pause"}, [&] {
        Environment all = x_->env();
        all.insert(all.end(), env.begin(), env.end());
        return all;
    }());
    ASSERT_TRUE(pause.Wait(kPatience, &status));
    EXPECT_EQ(status, 0);
    // Asked for at once: the very next image.
    EXPECT_TRUE(IsPaused(NextImage()));
    EXPECT_TRUE(StatusSays("paused"));
    EXPECT_NE(programLog().find("pause requested"), std::string::npos) << programLog();
    Process resume({QUORVANE_EXE, "--resume"}, x_->env());
    ASSERT_TRUE(resume.Wait(kPatience, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(IsScreen(NextImage()));
    EXPECT_TRUE(StatusSays("grabbing"));
    EXPECT_NE(programLog().find("resume requested"), std::string::npos);
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
    // Nobody to tell.
    Process alone({QUORVANE_EXE, "--pause"}, x_->env());
    ASSERT_TRUE(alone.Wait(kPatience, &status));
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace e2e

// The lock state from the lockers on real buses of the test's own: a fake
// logind on a private "system" bus and a screen saver on a private session
// bus, each changing its mind while the watch listens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "harness.h"
#include "platform/desktop/screensaver_watch.h"
#include "session_bus.h"

namespace e2e {
namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

class LockWatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() + "/session");
        std::filesystem::create_directories(dir_.path() + "/system");
        session_ = std::make_unique<SessionBus>(dir_.path() + "/session");
        system_ = std::make_unique<SessionBus>(dir_.path() + "/system");
    }
    std::unique_ptr<Process> Fake(const SessionBus& bus, const std::string& name, const std::string& path) {
        const std::string record = dir_.path() + "/" + name;
        auto fake = std::make_unique<Process>(std::vector<std::string>{SCREENSAVER_FAKE, name, path, record},
                                              Environment{bus.env()}, record + ".log");
        EXPECT_TRUE(WaitUntil([&] { return FileExists(record + ".ready"); }, kPatience)) << name;
        return fake;
    }
    void Call(const SessionBus& bus, const std::string& name, const std::string& path, const std::string& method,
              bool on) {
        int status = -1;
        e2e::Run({"gdbus", "call", "--address", bus.address(), "--dest", name, "--object-path", path, "--method",
             method, on ? "true" : "false"},
            {}, &status);
        ASSERT_EQ(status, 0) << method;
    }
    static bool Becomes(const platform::desktop::ScreenSaverWatch& watch, bool locked) {
        return WaitUntil([&] { return watch.Locked() == locked; }, kPatience, 0.01);
    }

    TempDir dir_;
    std::unique_ptr<SessionBus> session_, system_;
};

TEST_F(LockWatch, LogindsLockedHintOnTheSystemBus) {
    auto logind = Fake(*system_, "org.freedesktop.login1", kSessionPath);
    const std::string method = "org.freedesktop.login1.Session.SetLockedHint";
    Call(*system_, "org.freedesktop.login1", kSessionPath, method, true);
    platform::desktop::ScreenSaverWatch watch(session_->address(), system_->address());
    EXPECT_FALSE(watch.Locked()) << "nothing is known before Start";
    watch.Start();
    EXPECT_TRUE(Becomes(watch, true)) << "locked already at the start";
    Call(*system_, "org.freedesktop.login1", kSessionPath, method, false);
    EXPECT_TRUE(Becomes(watch, false));
    Call(*system_, "org.freedesktop.login1", kSessionPath, method, true);
    EXPECT_TRUE(Becomes(watch, true));
}

TEST_F(LockWatch, AScreenSaverThatComesLaterAndOneThatGoesAway) {
    platform::desktop::ScreenSaverWatch watch(session_->address(), system_->address());
    watch.Start();
    auto saver = Fake(*session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
    Call(*session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver.SetActive", true);
    EXPECT_TRUE(Becomes(watch, true));
    // Gone while locked: nothing says locked any more.
    saver.reset();
    EXPECT_TRUE(Becomes(watch, false));
}

}  // namespace
}  // namespace e2e

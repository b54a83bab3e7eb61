// The lock state from the lockers on real buses of the test's own: a fake
// logind on a private "system" bus and a screen saver on a private session
// bus, each changing its mind while the watch listens; strangers that send
// the lockers' signal, owners that hand a name on, lockers slow to answer.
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
    std::unique_ptr<Process> Fake(const SessionBus& bus, const std::string& name, const std::string& path,
                                  const std::vector<std::string>& options = {}) {
        const std::string record = dir_.path() + "/" + name + std::to_string(++fakes_);
        std::vector<std::string> argv = {SCREENSAVER_FAKE, name, path, record};
        argv.insert(argv.end(), options.begin(), options.end());
        auto fake = std::make_unique<Process>(argv, Environment{bus.env()}, record + ".log");
        EXPECT_TRUE(WaitUntil([&] { return FileExists(record + ".ready"); }, kPatience)) << name;
        return fake;
    }
    // ActiveChanged sent by a client that owns no locker's name.
    void Stranger(const std::string& interface, const std::string& path, bool active) {
        int status = -1;
        e2e::Run({"gdbus", "emit", "--address", session_->address(), "--object-path", path, "--signal",
                  interface + ".ActiveChanged", active ? "true" : "false"},
                 {}, &status);
        ASSERT_EQ(status, 0);
    }
    // Never unlocked for a second: time enough for any signal on its way.
    static bool StaysLocked(const platform::desktop::ScreenSaverWatch& watch) {
        return !WaitUntil([&] { return !watch.Locked(); }, 1.0, 0.01);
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
    int fakes_ = 0;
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

struct LockerName {
    const char* name;
    const char* path;
};
const LockerName kLockers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

TEST_F(LockWatch, OnlyTheOwnerOfTheLockersNameIsHeardAndANewOwnerIsFollowed) {
    for (const LockerName& l : kLockers) {
        SCOPED_TRACE(l.name);
        const std::string set = std::string(l.name) + ".SetActive";
        auto first = Fake(*session_, l.name, l.path, {"--replace", "--locked"});
        platform::desktop::ScreenSaverWatch watch(session_->address(), system_->address());
        watch.Start();
        ASSERT_TRUE(Becomes(watch, true));
        // Any client may send the signal; only the locker's counts.
        Stranger(l.name, l.path, false);
        EXPECT_TRUE(StaysLocked(watch)) << "a stranger unlocked the screen";
        // Another locker takes the name, unlocked: asked, and believed.
        auto second = Fake(*session_, l.name, l.path, {"--replace"});
        EXPECT_TRUE(Becomes(watch, false));
        EXPECT_TRUE(WaitUntil([&] { return !first->Running(); }, kPatience)) << "the first kept its name";
        Call(*session_, l.name, l.path, set, true);
        EXPECT_TRUE(Becomes(watch, true));
        Stranger(l.name, l.path, false);
        EXPECT_TRUE(StaysLocked(watch));
        Call(*session_, l.name, l.path, set, false);
        EXPECT_TRUE(Becomes(watch, false));
    }
}

TEST_F(LockWatch, NotKnownUntilTheLockersHaveSaidTheyAreLocked) {
    struct Case {
        const char* name;
        std::vector<std::string> saver;  // the screen saver's options
        bool slowLogind;                 // beside it, a logind that answers after 5 s
    } cases[] = {
        {"a prompt screen saver", {"--locked"}, false},
        {"one that answers after 0.1 s", {"--locked", "--delay-ms", "100"}, false},
        {"one beside a logind slower than the wait", {"--locked", "--delay-ms", "100"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto saver = Fake(*session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", c.saver);
        std::unique_ptr<Process> logind;
        if (c.slowLogind) logind = Fake(*system_, "org.freedesktop.login1", kSessionPath, {"--delay-ms", "5000"});
        platform::desktop::ScreenSaverWatch watch(session_->address(), system_->address());
        watch.Start();
        bool unlockedWhileKnown = false;
        EXPECT_TRUE(WaitUntil([&] {
            const bool known = watch.Known();
            unlockedWhileKnown = unlockedWhileKnown || (known && !watch.Locked());
            return known;
        }, kPatience, 0.001));
        EXPECT_FALSE(unlockedWhileKnown) << "known before the screen saver had said it is locked";
        EXPECT_TRUE(watch.Locked());
    }
}

TEST_F(LockWatch, ALockerThatDoesNotAnswerIsWaitedForASecondOnly) {
    auto saver = Fake(*session_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                      {"--locked", "--delay-ms", "2500"});
    platform::desktop::ScreenSaverWatch watch(session_->address(), system_->address());
    watch.Start();
    EXPECT_FALSE(watch.Known());
    EXPECT_TRUE(WaitUntil([&] { return watch.Known(); }, kPatience));
    // Its late answer still counts.
    EXPECT_TRUE(Becomes(watch, true));
}

// Whether a lock can be heard at all: a session bus is enough, nothing is
// not, and logind alone (for our session) is enough too.
TEST_F(LockWatch, HearsWhereAnyLockerCanBeReachedAndSaysSoWhereNoneCan) {
    const std::string nowhere = "unix:path=" + dir_.path() + "/no-bus-here";
    {
        platform::desktop::ScreenSaverWatch watch(session_->address(), nowhere);
        watch.Start();
        ASSERT_TRUE(WaitUntil([&] { return watch.Known(); }, kPatience, 0.01));
        EXPECT_TRUE(watch.Hears());
    }
    {
        platform::desktop::ScreenSaverWatch watch(nowhere, nowhere);
        watch.Start();
        ASSERT_TRUE(WaitUntil([&] { return watch.Known(); }, kPatience, 0.01));
        EXPECT_FALSE(watch.Hears());
    }
    {
        auto logind = Fake(*system_, "org.freedesktop.login1", kSessionPath);
        platform::desktop::ScreenSaverWatch watch(nowhere, system_->address());
        watch.Start();
        ASSERT_TRUE(WaitUntil([&] { return watch.Known(); }, kPatience, 0.01));
        EXPECT_TRUE(WaitUntil([&] { return watch.Hears(); }, kPatience, 0.01));
    }
}

}  // namespace
}  // namespace e2e

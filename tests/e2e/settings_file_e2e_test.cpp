// A settings file the program cannot use: a folder in its place, a file its
// user may not read, a lock another process holds. The start tells the load
// failure before the panel opens, Close tells that it could not write, and
// what was there is left as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "panel_fixture.h"

namespace e2e {

namespace {

class SettingsFile : public PanelTest {
protected:
    // The load's message, then the panel; Close, its message, then the end.
    void ExpectBothFailuresTold(double lockWait = 0) {
        // Nothing shows while the start waits for the lock.
        if (lockWait > 0) {
            EXPECT_FALSE(WaitUntil([&] { return x_->FindWindow("quorvane") != 0; }, lockWait - 2));
        }
        ASSERT_NE(x_->WaitForWindow("quorvane", 15), 0u) << "no load failure message";
        EXPECT_EQ(x_->FindWindow("Quorvane"), 0u) << "the panel came before the message";
        EXPECT_NE(programLog().find("cannot read the settings file"), std::string::npos) << programLog();
        x_->Key("Return");
        ASSERT_NE(WaitForPanel(), 0u);

        x_->Key("Tab ctrl+a");
        x_->Type("Changed title");
        x_->Key("alt+c");
        if (lockWait > 0) {
            EXPECT_FALSE(WaitUntil([&] { return x_->FindWindow("quorvane") != 0; }, lockWait - 2));
        }
        ASSERT_NE(x_->WaitForWindow("quorvane", 15), 0u) << "no save failure message";
        EXPECT_NE(programLog().find("cannot write the settings file"), std::string::npos) << programLog();
        x_->Key("Return");
        EXPECT_EQ(WaitForExit(), 0);
    }
};

TEST_F(SettingsFile, AFolderInItsPlaceIsToldAndKept) {
    std::filesystem::create_directories(settingsPath());
    WriteFile(settingsPath() + "/inside", "kept");
    StartProgram();
    ExpectBothFailuresTold();
    EXPECT_TRUE(std::filesystem::is_directory(settingsPath()));
    EXPECT_EQ(ReadFile(settingsPath() + "/inside"), "kept");
    EXPECT_FALSE(FileExists(settingsPath() + ".bad"));
}

TEST_F(SettingsFile, AFileItsUserMayNotReadIsToldAndKept) {
    WriteSettings(20);
    const std::string before = ReadFile(settingsPath());
    ASSERT_EQ(chmod(settingsPath().c_str(), 0), 0);
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        // Root reads any file: run the program as a user who is not root,
        // owning its home as a user does.
        int status = 1;
        e2e::Run({"chown", "-R", "nobody:nogroup", home()}, {}, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        asUser = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        std::vector<std::string> probe = asUser;
        probe.insert(probe.end(), {"test", "-w", home() + "/.config/quorvane"});
        e2e::Run(probe, {}, &status);
        ASSERT_EQ(status, 0) << "nobody cannot reach " << home() << ": set TMPDIR to a folder others may enter";
    }
    StartProgram({}, {}, asUser);
    ExpectBothFailuresTold();
    EXPECT_NE(programLog().find("Permission denied"), std::string::npos) << programLog();
    struct stat st {};
    ASSERT_EQ(stat(settingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0u);
    ASSERT_EQ(chmod(settingsPath().c_str(), 0600), 0);
    EXPECT_EQ(ReadFile(settingsPath()), before);
    EXPECT_FALSE(FileExists(settingsPath() + ".bad"));
}

TEST_F(SettingsFile, ALockHeldByAnotherProcessIsWaitedForFiveSecondsThenTold) {
    WriteSettings(20);
    const std::string before = ReadFile(settingsPath());
    int holder = open(settingsPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    StartProgram();
    ExpectBothFailuresTold(5);
    close(holder);
    EXPECT_NE(programLog().find("another process held its lock for 5 s"), std::string::npos) << programLog();
    EXPECT_EQ(ReadFile(settingsPath()), before);
}

}  // namespace

}  // namespace e2e

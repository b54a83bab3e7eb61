// The session ends while the panel is open and grabbing: SIGTERM (a service
// manager, a shutdown), SIGHUP, or a logout that takes the X server away.
// Each time the settings are stored as Close stores them (a title typed in
// this session among them), the status file says stopped, the log says
// why, and the ssh child is gone, even one that ignores the end of its
// input and SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "panel_fixture.h"
#include "tests/page/child_process.h"

namespace e2e {
namespace {

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool Gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class SessionEnd : public PanelTest {
protected:
    // An ssh that never speaks, ignores its input's end and SIGTERM, and
    // adds its process id to a list: each upload may start one anew.
    std::string StubbornSsh() {
        const std::string bin = dir_.path() + "/bin";
        std::filesystem::create_directories(bin);
        WriteFile(bin + "/ssh", "#!/bin/sh\ntrap '' TERM HUP\necho $$ >> '" + dir_.path() +
                                    "/ssh.pids'\nwhile :; do sleep 1; done\n");
        chmod((bin + "/ssh").c_str(), 0755);
        return "PATH=" + bin + ":" + std::getenv("PATH");
    }
};

TEST_F(SessionEnd, TheSettingsAreStoredTheStatusSaysStoppedAndNoSshChildIsLeft) {
    pagetest::AdoptOrphans();
    struct Case {
        const char* name;
        int signal;  // 0: a logout
        const char* why;
    } cases[] = {
        {"SIGTERM", SIGTERM, "stopped: SIGTERM"},
        {"SIGHUP", SIGHUP, "stopped: SIGHUP"},
        {"a logout", 0, "stopped: the X display went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_.path() + "/ssh.pids");
        // The live page, so that there is a status file; uploads through the stubborn ssh.
        WriteSettings(1, "Test page", {},
                      "\"Page style\"=hex:01,00,00,00\n"
                      "\"Upload URL\"=\"sftp://127.0.0.1:9/up/\"\n\"Upload on\"=hex:01,00,00,00\n");
        StartProgram({"--verbose"}, {StubbornSsh()});
        ASSERT_NE(WaitForPanel(), 0u);
        // Browse has the focus; the title comes next.
        x_->Key("Tab ctrl+a");
        x_->Type("Typed before the end");
        x_->Key("alt+g");
        const std::string status = webDir() + "/Quorvane.json";
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(status).find("\"grabbing\"") != std::string::npos; },
                              kPatience))
            << programLog();
        ASSERT_TRUE(WaitUntil([&] { return FileExists(dir_.path() + "/ssh.pids"); }, kPatience)) << programLog();

        if (c.signal) kill(program_->pid(), c.signal);
        else x_->Logout();
        EXPECT_EQ(WaitForExit(), 0) << programLog();
        const std::string stored = ReadFile(settingsPath());
        EXPECT_NE(stored.find("\"Edit Title\"=\"Typed before the end\""), std::string::npos) << stored;
        EXPECT_NE(stored.find("\"Upload URL\"=\"sftp://127.0.0.1:9/up/\""), std::string::npos) << stored;
        EXPECT_NE(ReadFile(status).find("\"state\": \"stopped\""), std::string::npos) << ReadFile(status);
        EXPECT_NE(programLog().find(c.why), std::string::npos) << programLog();
        std::istringstream pids(ReadFile(dir_.path() + "/ssh.pids"));
        for (pid_t ssh = 0; pids >> ssh;)
            EXPECT_TRUE(WaitUntil([&] { return Gone(ssh); }, kPatience)) << "ssh " << ssh << " was left running";
        if (!c.signal) x_ = std::make_unique<XSession>(1280, 1024, 24, true, home());
    }
}

TEST_F(SessionEnd, EscapeStillQuitsWithoutStoring) {
    WriteSettings(5, "Test page");
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("Tab ctrl+a");
    x_->Type("Never stored");
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadFile(settingsPath()).find("Never stored"), std::string::npos);
}

}  // namespace
}  // namespace e2e

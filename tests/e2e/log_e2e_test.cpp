// What the program's log says at the edges of a run: a Wayland session
// with no session bus, and a panel ended with Escape while grabbing.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "panel_fixture.h"

namespace e2e {

namespace {

using Log = PanelTest;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST_F(Log, AWaylandSessionWithoutABusSaysSoOnceOnItsLine) {
    WriteSettings(5);
    const std::string runtime = dir_.path() + "/run";  // no bus socket in it
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    StartProgram({}, {"XDG_SESSION_TYPE=wayland", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=" + runtime});
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("alt+g");
    ASSERT_NE(x_->WaitForActiveWindow("quorvane"), 0u) << "no box about the missing portal";
    EXPECT_TRUE(WaitUntil([&] { return Count(programLog(), "no session bus") > 0; }, kPatience)) << programLog();
    // Said once on its line: no cause that repeats the words around it.
    std::istringstream lines(programLog());
    for (std::string line; std::getline(lines, line);) EXPECT_LE(Count(line, "no session bus"), 1u) << line;
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane"));
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Log, EscapeWhileGrabbingLogsTheStop) {
    WriteSettings(5);
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    x_->Key("alt+g");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(webDir() + "/Quorvane.jpg"); }, kPatience));
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
    const std::string log = programLog();
    const size_t started = log.find("grabbing started");
    ASSERT_NE(started, std::string::npos) << log;
    EXPECT_NE(log.find("grabbing stopped", started), std::string::npos) << log;
}

}  // namespace

}  // namespace e2e

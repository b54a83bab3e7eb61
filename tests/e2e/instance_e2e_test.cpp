// Starting without anyone at the screen: --start --minimized, a second
// start that raises the first, a start after the first was killed, a lock
// or socket that is not ours, the start-at-login entry, the options.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "panel_fixture.h"

namespace e2e {

namespace {

using Instance = PanelTest;

TEST_F(Instance, StartMinimizedGrabsAndASecondStartRaisesIt) {
    WriteSettings(5);
    // No runtime folder: the lock goes to the settings folder.
    StartProgram({"--start", "--minimized"}, {"XDG_RUNTIME_DIR="});
    unsigned long panel = 0;
    ASSERT_TRUE(WaitUntil([&] { return (panel = x_->FindAnyWindow("Quorvane")) != 0; }, kPatience));
    // No key pressed: the cycle runs from the start.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(webDir() + "/Quorvane.jpg"); }, kPatience));
    // The window manager may take the panel on after the first image.
    EXPECT_TRUE(WaitUntil([&] { return x_->WindowState(panel) == "Iconic"; }, kPatience))
        << x_->WindowState(panel);
    EXPECT_TRUE(FileExists(home() + "/.config/quorvane/quorvane-" + x_->display() + ".lock"));

    Environment env = x_->env();
    env.push_back("XDG_RUNTIME_DIR=");
    Process second({QUORVANE_EXE}, env, dir_.path() + "/second.log");
    int status = -1;
    ASSERT_TRUE(second.Wait(kPatience, &status));
    EXPECT_EQ(status, 0) << ReadFile(dir_.path() + "/second.log");
    EXPECT_TRUE(WaitUntil([&] { return x_->WindowState(panel) == "Normal" && x_->ActiveWindow() == panel; },
                          kPatience))
        << x_->WindowState(panel);
    EXPECT_EQ(x_->CountWindows("Quorvane"), 1);
    EXPECT_TRUE(program_->Running());

    // Killed: its lock and socket stay behind and must not stop the next start.
    kill(program_->pid(), SIGKILL);
    ASSERT_TRUE(program_->Wait(kPatience));
    StartProgram({}, {"XDG_RUNTIME_DIR="});
    ASSERT_NE(WaitForPanel(), 0u);
    EXPECT_EQ(programLog().find("not ours"), std::string::npos) << programLog();
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Instance, ASecondStartWithStartBeginsGrabbingInTheFirst) {
    WriteSettings(5);
    const std::string runtime = dir_.path() + "/run";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    StartProgram({}, {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_NE(WaitForPanel(), 0u);
    EXPECT_TRUE(FileExists(runtime + "/quorvane-" + x_->display() + ".sock"));
    Environment env = x_->env();
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    Process second({QUORVANE_EXE, "--start"}, env, dir_.path() + "/second.log");
    int status = -1;
    ASSERT_TRUE(second.Wait(kPatience, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(webDir() + "/Quorvane.jpg"); }, kPatience));
    EXPECT_EQ(x_->CountWindows("Quorvane"), 1);
    x_->Key("alt+g");
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(), 0);
    // The socket goes with its program; the lock file stays for the next.
    EXPECT_FALSE(FileExists(runtime + "/quorvane-" + x_->display() + ".sock"));
}

// Something else where the lock or the socket should be.
struct Foreign {
    const char* suffix;
    bool folder;          // a folder, else a file with text in it
    bool secondStarts;    // a later start still finds the first one's lock
};

class NotOurs : public PanelTest, public ::testing::WithParamInterface<Foreign> {};

TEST_P(NotOurs, IsNeitherUsedNorRemovedAndTheProgramRuns) {
    const Foreign& f = GetParam();
    WriteSettings(20);
    const std::string runtime = dir_.path() + "/run";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string path = runtime + "/quorvane-" + x_->display() + f.suffix;
    if (f.folder)
        std::filesystem::create_directories(path);
    else
        WriteFile(path, "someone else's\n");
    StartProgram({}, {"XDG_RUNTIME_DIR=" + runtime});
    ASSERT_NE(WaitForPanel(), 0u);
    EXPECT_NE(programLog().find(path), std::string::npos) << programLog();
    EXPECT_NE(programLog().find("not"), std::string::npos);
    if (f.secondStarts) {
        // It cannot reach the first, and opens no second panel.
        Environment env = x_->env();
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        Process second({QUORVANE_EXE}, env, dir_.path() + "/second.log");
        int status = -1;
        ASSERT_TRUE(second.Wait(kPatience, &status));
        EXPECT_EQ(status, 1);
        EXPECT_EQ(x_->CountWindows("Quorvane"), 1);
    }
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
    if (f.folder)
        EXPECT_TRUE(std::filesystem::is_directory(path));
    else
        EXPECT_EQ(ReadFile(path), "someone else's\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, NotOurs,
                         ::testing::Values(Foreign{".sock", false, true}, Foreign{".lock", true, false}));

TEST_F(Instance, StartAtLoginWritesAnEntryTheDesktopAcceptsAndRemovesIt) {
    WriteSettings(20);
    StartProgram();
    ASSERT_NE(WaitForPanel(), 0u);
    const std::string entry = home() + "/.config/autostart/quorvane.desktop";
    // Browse has the focus; "Start at login" is the last tab stop.
    x_->Key("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(entry); }, kPatience));
    int status = -1;
    std::string complaints = e2e::Run({"desktop-file-validate", entry}, x_->env(), &status);
    EXPECT_EQ(status, 0) << complaints;
    EXPECT_EQ(complaints, "");
    // Run from the build folder, which is not on PATH: the entry names this copy.
    const std::string exe = std::filesystem::canonical(QUORVANE_EXE).string();
    EXPECT_NE(ReadFile(entry).find("\nExec=" + exe + " --start --minimized\n"), std::string::npos)
        << ReadFile(entry);
    x_->Key("space");
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(entry); }, kPatience));
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

struct Invocation {
    std::vector<std::string> args;
    int status;
    std::string out;      // what standard output begins with
    std::string errText;  // what the combined output holds
};

class CommandLine : public ::testing::TestWithParam<Invocation> {};

TEST_P(CommandLine, AnswersWithoutADisplay) {
    const Invocation& c = GetParam();
    TempDir dir;
    std::vector<std::string> argv = {QUORVANE_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Environment env = {"DISPLAY=", "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path()};
    int status = -1;
    std::string out = e2e::Run(argv, env, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
    if (c.out.empty()) {
        EXPECT_EQ(out, "");
    }
    Process both(argv, env, dir.path() + "/log");
    ASSERT_TRUE(both.Wait(kPatience));
    const std::string combined = ReadFile(dir.path() + "/log");
    EXPECT_NE(combined.find(c.errText), std::string::npos) << combined;
    // A refusal is the two lines alone, never the whole usage.
    if (c.status == 2) {
        EXPECT_EQ(combined, c.errText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        Invocation{{"--help"}, 0, "Usage: quorvane [OPTION]...\n", "--minimized  start with the panel iconified"},
        Invocation{{"--version"}, 0, "quorvane " QUORVANE_PROJECT_VERSION "\n", "quorvane " QUORVANE_PROJECT_VERSION},
        Invocation{{"-h"}, 0, "Usage: quorvane [OPTION]...\n", "-V, --version"},
        Invocation{{"-V"}, 0, "quorvane " QUORVANE_PROJECT_VERSION "\n", "quorvane " QUORVANE_PROJECT_VERSION},
        Invocation{{"--bogus"}, 2, "", "quorvane: unknown option '--bogus'\nTry 'quorvane --help'.\n"},
        Invocation{{"-x"}, 2, "", "quorvane: unknown option '-x'\nTry 'quorvane --help'.\n"},
        Invocation{{"--start", "page.html"}, 2, "", "quorvane: unexpected argument 'page.html'\nTry 'quorvane --help'.\n"}));

}  // namespace

}  // namespace e2e

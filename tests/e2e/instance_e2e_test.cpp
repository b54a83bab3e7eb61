// Starting without anyone at the screen: --start --minimized, a second
// start that raises the first, a start after the first was killed, clients
// of the socket that break its rules, a second start while a box is open,
// a lock or socket that is not ours, the start-at-login entry, the options.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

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

int ConnectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// True once the other end has closed the connection.
bool ClosedByThePanel(int fd) {
    return WaitUntil(
        [fd] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) return false;
            char c;
            return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
        },
        kPatience);
}

class InstanceSocket : public PanelTest {
protected:
    void StartWithRuntimeFolder(int rateSeconds) {
        WriteSettings(rateSeconds);
        runtime_ = dir_.path() + "/run";
        std::filesystem::create_directories(runtime_);
        chmod(runtime_.c_str(), 0700);
        StartProgram({}, {"XDG_RUNTIME_DIR=" + runtime_});
        panel_ = WaitForPanel();
    }
    std::string socketPath() const { return runtime_ + "/quorvane-" + x_->display() + ".sock"; }
    int SecondStart(const std::vector<std::string>& options) {
        Environment env = x_->env();
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        std::vector<std::string> argv = {QUORVANE_EXE};
        argv.insert(argv.end(), options.begin(), options.end());
        Process second(argv, env, dir_.path() + "/second.log");
        int status = -1;
        return second.Wait(kPatience, &status) ? status : -1;
    }
    std::string runtime_;
    unsigned long panel_ = 0;
};

// Clients that break the rules of the socket: gone at once, junk, a
// megabyte without a line end, nothing at all. The panel lives through
// them and still answers a real second start.
TEST_F(InstanceSocket, HostileClientsNeitherEndThePanelNorKeepItFromAnswering) {
    StartWithRuntimeFolder(20);
    ASSERT_NE(panel_, 0u);
    for (int i = 0; i < 5; ++i) {
        int fd = ConnectTo(socketPath());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(send(fd, "raise\n", 6, MSG_NOSIGNAL), 6);
        close(fd);  // before the answer comes
    }
    int junk = ConnectTo(socketPath());
    ASSERT_GE(junk, 0);
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    send(junk, request.data(), request.size(), MSG_NOSIGNAL);
    int flood = ConnectTo(socketPath());
    ASSERT_GE(flood, 0);
    std::thread flooding([flood] {
        const std::string block(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i)
            if (send(flood, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;  // the panel hung up
    });
    int silent = ConnectTo(socketPath());
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(ClosedByThePanel(junk)) << "junk was not dropped";
    EXPECT_TRUE(ClosedByThePanel(flood)) << "the long line was not dropped";
    flooding.join();
    EXPECT_TRUE(ClosedByThePanel(silent)) << "a client that says nothing was kept";
    for (int fd : {junk, flood, silent}) close(fd);
    ASSERT_TRUE(program_->Running()) << programLog();

    // With another silent client connected, a real second start still
    // raises the iconified panel.
    int waiting = ConnectTo(socketPath());
    x_->Xdotool({"windowminimize", std::to_string(panel_)});
    ASSERT_TRUE(WaitUntil([&] { return x_->WindowState(panel_) == "Iconic"; }, kPatience));
    EXPECT_EQ(SecondStart({}), 0) << ReadFile(dir_.path() + "/second.log");
    EXPECT_TRUE(WaitUntil([&] { return x_->WindowState(panel_) == "Normal"; }, kPatience))
        << x_->WindowState(panel_);
    if (waiting >= 0) close(waiting);
    EXPECT_TRUE(program_->Running());
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

// Every place for a client taken by clients that say nothing: --pause and
// --resume are asked again until a place frees (each idle client has its
// second), well within their 10 s.
TEST_F(InstanceSocket, PauseAndResumeGetThroughWhileIdleClientsHoldEveryPlace) {
    StartWithRuntimeFolder(20);
    ASSERT_NE(panel_, 0u);
    for (const char* option : {"--pause", "--resume", "--pause"}) {
        SCOPED_TRACE(option);
        std::vector<int> idle;
        for (int i = 0; i < 16; ++i) idle.push_back(ConnectTo(socketPath()));
        for (int fd : idle) ASSERT_GE(fd, 0);
        EXPECT_EQ(SecondStart({option}), 0) << ReadFile(dir_.path() + "/second.log");
        for (int fd : idle) close(fd);
    }
    EXPECT_NE(programLog().find("resume requested"), std::string::npos) << programLog();
    EXPECT_TRUE(program_->Running());
    x_->Key("Escape");
    EXPECT_EQ(WaitForExit(), 0);
}

// A box's own loop serves no later start: grabbing begins once it closes.
TEST_F(InstanceSocket, ASecondStartWithStartWaitsUntilAnOpenBoxCloses) {
    StartWithRuntimeFolder(5);
    ASSERT_NE(panel_, 0u);
    x_->Key("F1");
    unsigned long about = x_->WaitForActiveWindow("About Quorvane");
    ASSERT_NE(about, 0u);
    EXPECT_EQ(SecondStart({"--start"}), 0) << ReadFile(dir_.path() + "/second.log");
    const std::string image = webDir() + "/Quorvane.jpg";
    EXPECT_FALSE(WaitUntil(
        [&] { return FileExists(image) || programLog().find("grabbing started") != std::string::npos; }, 3))
        << "grabbing started behind the box";
    ASSERT_TRUE(x_->Activate(about));
    x_->Key("Escape");
    ASSERT_TRUE(x_->WaitForNoWindow("About Quorvane"));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(image); }, kPatience)) << "the request was lost";
    x_->Key("alt+g");
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(), 0);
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

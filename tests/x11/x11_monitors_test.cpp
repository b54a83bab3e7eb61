// One monitor of two, or a region, on a real X server with two RandR 1.5
// monitors (Xorg's dummy driver, no GPU): the picture equals the root's
// crop, the whole screen stays whole, a monitor switched off gives the
// paused frame and its message and comes back when switched on, and the
// panel refuses a region off the screen. Xorg runs as root only: elsewhere
// the tests skip and say why.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/grab_dlg.h"
#include "grab/capture.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"
#include "res/control_ids.h"
#include "tests/fakes/fake_registry.h"
#include "tests/fakes/fakes.h"
#include "tests/x11/x11_fixture.h"

extern char** environ;

namespace x11test {
namespace {

using platform::ClientArea;

constexpr int kRootWidth = 2304, kRootHeight = 768;

// Runs a command on `display` and waits for it; its exit status, -1 when it
// could not run.
int RunOn(const std::vector<std::string>& argv, const std::string& display) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    setenv("DISPLAY", display.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Xorg with the dummy driver on a display it picks, its log and an empty
// configuration folder of its own, so nothing of the machine's X setup
// comes in. Stopped by its process id.
class DummyXorg {
public:
    static std::unique_ptr<DummyXorg> Start(const std::string& folder, std::string* why) {
        if (geteuid() != 0) {
            *why = "Xorg with the dummy driver needs root here; run the monitor tests as root (CI does)";
            return nullptr;
        }
        std::filesystem::create_directories(folder + "/conf.d");
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
        std::vector<std::string> argv = {"Xorg", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                                         "-config", QUORVANE_DUMMY_CONF, "-configdir", folder + "/conf.d",
                                         "-logfile", folder + "/Xorg.log"};
        auto process = platform::ChildProcess::Start(argv, "", fds[1]);
        close(fds[1]);
        std::string number;
        pollfd waitFor{fds[0], POLLIN, 0};
        while (process && poll(&waitFor, 1, 30000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!process || number.empty()) {
            *why = "Xorg with the dummy driver did not start (xserver-xorg-core and xserver-xorg-video-dummy "
                   "installed?); its log: " + folder + "/Xorg.log";
            return nullptr;
        }
        auto server = std::unique_ptr<DummyXorg>(new DummyXorg);
        server->process_ = std::move(process);
        server->display_ = ":" + number;
        return server;
    }
    const std::string& display() const { return display_; }

private:
    DummyXorg() = default;
    std::unique_ptr<platform::ChildProcess> process_;
    std::string display_;
};

class TwoMonitors : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-monitors-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        server_ = DummyXorg::Start(folder_, &why_).release();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << why_;
        // DUMMY0 1280x720 at 0,0 (primary), DUMMY1 1024x768 at 1280,0: a
        // 1280x48 strip under DUMMY0 shows on neither.
        ASSERT_EQ(RunOn({"xrandr", "--addmode", "DUMMY1", "1024x768"}, display()), 0);
        SwitchSecond(true);
        painter = std::make_unique<Painter>(display());
        screen = platform::X11Screen::Open(display().c_str());
        ASSERT_TRUE(screen);
        Paint();
    }

    static const std::string& display() { return server_->display(); }

    void SwitchSecond(bool on) {
        if (on)
            ASSERT_EQ(RunOn({"xrandr", "--output", "DUMMY0", "--mode", "1280x720", "--pos", "0x0", "--primary",
                           "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"},
                          display()),
                      0);
        else
            ASSERT_EQ(RunOn({"xrandr", "--output", "DUMMY1", "--off"}, display()), 0);
    }

    // A picture in which every pixel differs from its neighbours, straight
    // onto the root: a crop at a wrong place cannot match.
    void Paint() {
        Display* d = painter->display();
        int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
        XWindowAttributes root{};
        XGetWindowAttributes(d, painter->root(), &root);
        width = root.width;
        height = root.height;
        const int band = 64;
        GC gc = XCreateGC(d, painter->root(), 0, nullptr);
        for (int top = 0; top < height; top += band) {
            int rows = std::min(band, height - top);
            XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0, nullptr,
                                         static_cast<unsigned>(width), static_cast<unsigned>(rows), 32, 0);
            image->data = static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * rows));
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x)
                    XPutPixel(image, x, y, (static_cast<unsigned long>(x * 37 + (top + y) * 101) * 2654435761u) & 0xFFFFFF);
            XPutImage(d, painter->root(), gc, image, 0, 0, 0, top, static_cast<unsigned>(width),
                      static_cast<unsigned>(rows));
            XDestroyImage(image);
        }
        XFreeGC(d, gc);
        painter->Sync();
    }

    // The root's pixels at `at`, read on the painter's own connection.
    void ExpectRootCrop(const ClientArea& at) {
        ASSERT_TRUE(frame.bitmap);
        const platform::BitmapDescription d = frame.description;
        ASSERT_EQ(d.bmWidth, at.width);
        ASSERT_EQ(d.bmHeight, at.height);
        std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
        XImage* root = XGetImage(painter->display(), painter->root(), at.x, at.y, static_cast<unsigned>(at.width),
                                 static_cast<unsigned>(at.height), AllPlanes, ZPixmap);
        ASSERT_TRUE(root);
        int wrong = 0;
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < at.width; ++x)
                if ((PixelAt(bits, d, x, y) & 0xFFFFFF) != (XGetPixel(root, x, y) & 0xFFFFFF) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        XDestroyImage(root);
        EXPECT_EQ(wrong, 0);
    }

    int Capture(const char* value) {
        std::string error;
        EXPECT_TRUE(grab::ParseScreenArea(value, &inputs.area, &error)) << error;
        inputs.grabForeground = false;
        return grab::CaptureFrame(*screen, clock, inputs, frame, palette);
    }

    static std::string folder_;
    static std::string why_;
    static DummyXorg* server_;

    std::unique_ptr<Painter> painter;
    std::unique_ptr<platform::X11Screen> screen;
    platform::SystemClock clock;
    grab::CaptureInputs inputs;
    grab::CapturedFrame frame;
    platform::Palette palette{};
};

std::string TwoMonitors::folder_;
std::string TwoMonitors::why_;
DummyXorg* TwoMonitors::server_ = nullptr;

TEST_F(TwoMonitors, RandRNamesBothMonitorsWithThePrimaryMarked) {
    std::vector<platform::MonitorRecord> monitors;
    ASSERT_TRUE(screen->ListMonitors(&monitors));
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(grab::MonitorLabel(monitors[0]), "DUMMY0 \u00b7 1280x720 at 0,0 (primary)");
    EXPECT_EQ(grab::MonitorLabel(monitors[1]), "DUMMY1 \u00b7 1024x768 at 1280,0");
}

TEST_F(TwoMonitors, EachAreaIsTheRootsCropAndTheWholeScreenStaysWhole) {
    struct Case {
        const char* value;
        ClientArea crop;
    } cases[] = {
        {"", {0, 0, kRootWidth, kRootHeight}},
        {"monitor:DUMMY0", {0, 0, 1280, 720}},
        {"monitor:DUMMY1", {1280, 0, 1024, 768}},
        {"region:1000,100,600,300", {1000, 100, 600, 300}},
        {"region:2000,700,1000,1000", {2000, 700, 304, 68}},  // cut to the screen
    };
    for (bool shared : {true, false}) {
        screen->UseSharedMemory(shared);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.value) + (shared ? " (MIT-SHM)" : " (XGetImage)"));
            ASSERT_EQ(Capture(c.value), 0);
            EXPECT_TRUE(frame.pausedWords.empty());
            ExpectRootCrop(c.crop);
        }
    }
}

TEST_F(TwoMonitors, AMonitorSwitchedOffGivesThePausedFrameAndComesBack) {
    ASSERT_EQ(Capture("monitor:DUMMY1"), 0);
    ExpectRootCrop({1280, 0, 1024, 768});
    inputs.lastWidth = frame.description.bmWidth;
    inputs.lastHeight = frame.description.bmHeight;

    SwitchSecond(false);
    ASSERT_EQ(Capture("monitor:DUMMY1"), 0);
    EXPECT_EQ(frame.pausedWords, "Monitor DUMMY1 is not connected");
    EXPECT_EQ(frame.description.bmWidth, 1024);
    EXPECT_EQ(frame.description.bmHeight, 768);
    // Nothing of the first monitor, which is all the screen holds now.
    std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
    const uint32_t paused = PixelAt(bits, frame.description, 0, 0) & 0xFFFFFF;
    EXPECT_EQ(paused, 0x1c2430u);
    int screenPixels = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 1024; ++x) screenPixels += (PixelAt(bits, frame.description, x, y) & 0xFFFFFF) != paused;
    EXPECT_EQ(screenPixels, 0) << "the top rows hold the paused colour only";
    // The first monitor is still there to take.
    ASSERT_EQ(Capture("monitor:DUMMY0"), 0);
    EXPECT_TRUE(frame.pausedWords.empty());

    SwitchSecond(true);
    Paint();
    ASSERT_EQ(Capture("monitor:DUMMY1"), 0);
    EXPECT_TRUE(frame.pausedWords.empty());
    ExpectRootCrop({1280, 0, 1024, 768});
}

// The control panel on this server, every other service a fake.
class PanelOnTwoMonitors : public TwoMonitors {
protected:
    void SetUp() override {
        TwoMonitors::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        out = folder_ + "/out/";
        std::filesystem::create_directories(out);
        app::Services services{dialog, boxes, timer, fakeClock, *screen, chooser, registry, window, &notifier};
        dlg = std::make_unique<app::CGrabDlg>(services, values, "/nonexistent/");
        dlg->OnInitDialog();
        values.settings.pagePath = out + "cam.html";
        values.settings.outputDir = out;
        values.settings.pageStyle = settings::kPageLive;
        dialog.UserSetCheck(res::IDC_GRAB_SCREEN, true);
        dlg->OnCommand(res::IDC_GRAB_SCREEN, platform::Notification::Clicked);
    }
    void Tick(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            fakeClock.now += 1;
            dlg->OnTimer(app::kGrabTimerId);
        }
    }
    std::string out;
    platform::DialogModel dialog;
    fakes::FakeMessageBoxes boxes;
    fakes::FakeTimer timer;
    fakes::FakeClock fakeClock;
    fakes::FakeFileChooser chooser;
    fakes::FakeRegistry registry;
    fakes::FakeWindowHost window;
    fakes::FakeNotifier notifier;
    app::ProgramValues values;
    std::unique_ptr<app::CGrabDlg> dlg;
};

TEST_F(PanelOnTwoMonitors, TheListOffersBothMonitorsAndARegionOffTheScreenIsRefused) {
    EXPECT_EQ(dialog.control(res::IDC_SCREEN_AREA).items,
              (std::vector<std::string>{"Whole screen", "DUMMY0 \u00b7 1280x720 at 0,0 (primary)",
                                        "DUMMY1 \u00b7 1024x768 at 1280,0", "Region..."}));
    values.screenArea = "region:2304,0,100,100";
    dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
    EXPECT_FALSE(values.cycle.grabbing);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("\"region:2304,0,100,100\" lies wholly off the screen, which is 2304x768"),
              std::string::npos)
        << boxes.shown[0].text;
}

TEST_F(PanelOnTwoMonitors, UnpluggedTheMonitorIsToldOnceAndNeverReplacedByTheScreen) {
    values.screenArea = "monitor:DUMMY1";
    dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
    ASSERT_TRUE(values.cycle.grabbing);
    Tick(4);
    EXPECT_EQ(values.lastFrameWidth, 1024);
    EXPECT_EQ(values.lastFrameHeight, 768);

    SwitchSecond(false);
    Tick(42);
    EXPECT_EQ(values.pausedWords, "Monitor DUMMY1 is not connected");
    EXPECT_EQ(dlg->statusText().rfind("Monitor DUMMY1 is not connected since ", 0), 0u) << dlg->statusText();
    EXPECT_EQ(values.lastFrameWidth, 1024);
    size_t told = 0;
    for (const auto& n : notifier.sent) told += n.body == "Monitor DUMMY1 is not connected";
    EXPECT_EQ(told, 1u);

    SwitchSecond(true);
    Tick(21);
    EXPECT_TRUE(values.pausedWords.empty());
    EXPECT_EQ(values.lastFrameWidth, 1024);
    EXPECT_TRUE(boxes.shown.empty());
    dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
}

#ifdef QUORVANE_EXE
// The program itself on this server, grabbing DUMMY1 from a settings file.
class ProgramOnTwoMonitors : public TwoMonitors {
protected:
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    void Start(const std::string& home) {
        std::filesystem::create_directories(home + "/.config/quorvane");
        std::filesystem::create_directories(home + "/web");
        std::ofstream(home + "/.config/quorvane/HKEY_USERS.reg")
            << "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n"
               "\"Edit Title\"=\"Two monitors\"\n\"Pathname\"=\"" + home + "/web/cam.html\"\n"
               "\"Password\"=hex:\n\"Add text\"=hex:00,00,00,00\n\"DateStamp\"=hex:00,00,00,00\n"
               "\"User freq\"=hex:05,00,00,00\n\"User pos\"=hex:02\n\"User format\"=hex:01\n"
               "\"User size\"=hex:04\n\"User fore\"=hex:00\n\"User time\"=hex:00\n\"Bitmap hdr\"=hex:00\n"
               "\"User quality\"=hex:3c\n\"Page style\"=hex:01,00,00,00\n"
               "\"Screen area\"=\"monitor:DUMMY1\"\n";
        std::string display = "DISPLAY=" + this->display(), homeVar = "HOME=" + home,
                    config = "XDG_CONFIG_HOME=" + home + "/.config", data = "XDG_DATA_HOME=" + home + "/.local/share",
                    log = home + "/program.log";
        std::vector<std::string> env = {display, homeVar, config, data, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = QUORVANE_EXE, start = "--start";
        char* argv[] = {exe.data(), start.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The windows mapped on the root: the panel, wherever it went.
    std::vector<ClientArea> MappedWindows() {
        std::vector<ClientArea> areas;
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(painter->display(), painter->root(), &root, &parent, &children, &count)) return areas;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(painter->display(), children[i], &a) && a.map_state == IsViewable)
                areas.push_back({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
        }
        if (children) XFree(children);
        return areas;
    }
    pid_t pid_ = -1;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST_F(ProgramOnTwoMonitors, TheChosenMonitorsPictureIsTheRootsCropOutsideThePanel) {
    const std::string home = folder_ + "/program";
    Start(home);
    if (HasFatalFailure()) return;
    const std::string bmp = home + "/web/Quorvane.bmp";
    for (int i = 0; i < 600 && !std::filesystem::exists(bmp); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(bmp)) << ReadAll(home + "/program.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a picture written whole, by rename
    const std::string bytes = ReadAll(bmp);
    ASSERT_GT(bytes.size(), 54u);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    const int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
    const int bits = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(std::abs(height), 768);
    ASSERT_TRUE(bits == 24 || bits == 32) << bits;
    const size_t offset = u32(10), stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    ASSERT_GE(bytes.size(), offset + stride * 768);
    const std::vector<ClientArea> panels = MappedWindows();
    XImage* root = XGetImage(painter->display(), painter->root(), 1280, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_TRUE(root);
    int wrong = 0, compared = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            bool underPanel = false;
            for (const ClientArea& p : panels)
                underPanel = underPanel || (1280 + x >= p.x && 1280 + x < p.x + p.width && y >= p.y && y < p.y + p.height);
            if (underPanel) continue;
            const size_t row = height > 0 ? static_cast<size_t>(767 - y) : static_cast<size_t>(y);
            const uint8_t* px = reinterpret_cast<const uint8_t*>(bytes.data()) + offset + row * stride + x * (bits / 8);
            uint32_t rgb = uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
            ++compared;
            if (rgb != (XGetPixel(root, x, y) & 0xFFFFFF) && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
        }
    XDestroyImage(root);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, 1024 * 768 / 2) << "most of the monitor is outside the panel";
    const std::string status = ReadAll(home + "/web/Quorvane.json");
    EXPECT_NE(status.find("\"area\": {\"value\": \"monitor:DUMMY1\", \"monitor\": \"DUMMY1\", \"width\": 1024, "
                          "\"height\": 768}"),
              std::string::npos)
        << status;
}
#endif

}  // namespace
}  // namespace x11test

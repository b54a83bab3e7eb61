// Hidden windows on sway while they move, and a compositor that stops
// telling where they are: in a real headless sway session, the real panel
// logic grabbing through the portal, a solid-coloured X window hidden by
// its class. Its colour is counted in every picture written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "grab/privacy.h"
#include "harness.h"
#include "platform/wayland/sway_focus.h"
#include "process/log.h"
#include "session_panel.h"
#include "session_parts.h"
#include "wayland_session.h"

namespace {

using wl::KeepForInspection;
using wl::Panel;

wl::WaylandSession* session = nullptr;

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session = new wl::WaylandSession; }
    void TearDown() override {
        delete session;
        session = nullptr;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

const std::string kPaused("\x1c\x24\x30", 3);

int CountColour(const std::string& rgb, unsigned long colour) {
    const char want[3] = {char(colour >> 16), char(colour >> 8), char(colour)};
    int count = 0;
    for (size_t i = 0; i + 3 <= rgb.size(); i += 3) count += rgb.compare(i, 3, want, 3) == 0;
    return count;
}

bool PausedFrame(const std::string& rgb) {
    return CountColour(rgb, 0x1c2430) > static_cast<int>(rgb.size() / 3) * 9 / 10;
}

// Takes the picture the panel wrote and removes it, so that the next is new.
bool TakePicture(Panel& panel, std::string* rgb, double seconds = e2e::kPatience) {
    if (!panel.ImageWritten(seconds)) return false;
    int width = 0, height = 0;
    *rgb = wl::ImageRgb(panel.ImagePath(), &width, &height);
    unlink(panel.ImagePath().c_str());
    return width == wl::kOutputWidth && height == wl::kOutputHeight;
}

// How a hidden window moves while the panel grabs.
struct Movement {
    const char* what;
    int everyMs;     // between two moves
    bool jumps;      // to random places; else dragged 4 px a step across the output and back
};

// The window moved in a loop by swaymsg while the panel grabs each second
// (of its clock) for 20 s: no picture holds a pixel of it, and the rest of
// the screen is still published.
TEST(SwayPrivacy, HiddenWindowMovedInALoopIsInNoPicture) {
    std::string before = session->ReferenceRgb();
    const int elsewhere = CountColour(before, wl::ProbeWindow::kColour);
    wl::ProbeWindow probe;
    ASSERT_TRUE(session->WaitForWindow("QvProbe"));
    const Movement movements[] = {
        {"thrown to random places", 30, true},
        {"dragged in small steps", 20, false},
    };
    for (const Movement& movement : movements) {
        SCOPED_TRACE(movement.what);
        e2e::TempDir dir;
        Panel panel(dir.path());
        panel.Configure({});
        panel.SetIntervalSeconds(1);
        panel.SetPrivacy(settings::PrivacySettings{0, "class:qvprobe", 0});
        std::atomic<bool> moving{true};
        std::atomic<int> moves{0};
        std::thread mover([&] {
            std::mt19937 random(25);
            std::uniform_int_distribution<int> x(0, wl::kOutputWidth - wl::kProbe.width);
            std::uniform_int_distribution<int> y(0, wl::kOutputHeight - wl::kProbe.height);
            int px = 0, step = 4;
            while (moving) {
                std::string place;
                if (movement.jumps) {
                    place = std::to_string(x(random)) + " " + std::to_string(y(random));
                } else {
                    if (px + step < 0 || px + step > wl::kOutputWidth - wl::kProbe.width) step = -step;
                    px += step;
                    place = std::to_string(px) + " " + std::to_string(wl::kProbe.y);
                }
                int status = 0;
                e2e::Run({"swaymsg", "[class=\"^QvProbe\"] move position " + place}, session->env(), &status);
                ++moves;
                std::this_thread::sleep_for(std::chrono::milliseconds(movement.everyMs));
            }
        });
        panel.Start();
        int pictures = 0, leaking = 0, paused = 0, mostLeaked = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string rgb;
        while (std::chrono::steady_clock::now() < end && TakePicture(panel, &rgb)) {
            ++pictures;
            int leaked = CountColour(rgb, wl::ProbeWindow::kColour) - elsewhere;
            if (leaked > 0) {
                ++leaking;
                if (leaked > mostLeaked) {
                    mostLeaked = leaked;
                    e2e::WriteFile(dir.path() + "/leak.rgb", rgb);
                }
            }
            paused += PausedFrame(rgb);
        }
        moving = false;
        mover.join();
        std::printf("%s: %d pictures while the window moved %d times: %d with its pixels (at most %d), %d paused\n",
                    movement.what, pictures, moves.load(), leaking, mostLeaked, paused);
        EXPECT_GE(pictures, 8);
        EXPECT_GE(moves, 100);
        EXPECT_EQ(leaking, 0) << "up to " << mostLeaked << " pixels of the hidden window";
        EXPECT_LE(paused, pictures / 4) << "the rest of the screen is still published";
        if (HasFailure()) KeepForInspection({dir.path() + "/leak.rgb"});
    }
}

// An XWayland program's menus and tooltips are not in sway's tree; hidden
// by the program's class, they are covered all the same.
TEST(SwayPrivacy, HiddenXProgramsPopupIsCovered) {
    wl::ProbeWindow probe(true);
    ASSERT_TRUE(session->WaitForWindow("QvProbe"));
    const struct {
        const char* hidden;
        bool popupShown;
    } cases[] = {{"", true}, {"class:qvprobe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        e2e::TempDir dir;
        Panel panel(dir.path());
        panel.Configure({});
        panel.SetPrivacy(settings::PrivacySettings{0, c.hidden, 0});
        panel.Start();
        std::string rgb;
        ASSERT_TRUE(TakePicture(panel, &rgb)) << ::testing::PrintToString(panel.Messages());
        const int popup = CountColour(rgb, wl::ProbeWindow::kPopupColour);
        if (c.popupShown) {
            EXPECT_GE(popup, wl::kPopup.width * wl::kPopup.height) << "the popup is on the output";
        } else {
            EXPECT_EQ(popup, 0);
            EXPECT_EQ(CountColour(rgb, wl::ProbeWindow::kColour), 0);
            EXPECT_FALSE(PausedFrame(rgb));
        }
        if (HasFailure()) {
            e2e::WriteFile(dir.path() + "/picture.rgb", rgb);
            KeepForInspection({dir.path() + "/picture.rgb"});
        }
    }
}

// sway's IPC socket as the capture reaches it: passes questions to the real
// sway, or stops answering, answers garbage, answers another question, or
// hangs up.
class FakeSwayIpc {
public:
    enum class Mode { Pass, Silent, Garbage, OtherAnswer, HangUp };

    explicit FakeSwayIpc(const std::string& path) : path_(path), real_(std::getenv("SWAYSOCK")) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        unlink(path.c_str());
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        thread_ = std::thread([this] { Serve(); });
        setenv("SWAYSOCK", path.c_str(), 1);
    }
    ~FakeSwayIpc() {
        setenv("SWAYSOCK", real_.c_str(), 1);
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        unlink(path_.c_str());
    }
    void Set(Mode mode) { mode_ = mode; }

private:
    void Serve() {
        while (!stop_) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            char header[14];
            if (read(fd, header, sizeof header) == sizeof header) Answer(fd);
            close(fd);
        }
    }
    void Answer(int fd) {
        std::string payload;
        uint32_t type = 4;  // GET_TREE
        switch (mode_.load()) {
            case Mode::Pass:
                if (!platform::wayland::ReadSwayTree(real_, &payload)) return;
                break;
            case Mode::Silent: {
                // Holds the line until the client gives up.
                char byte;
                while (!stop_ && read(fd, &byte, 1) > 0) {
                }
                return;
            }
            case Mode::Garbage:
                payload = "\x01\x02 not a tree {";
                break;
            case Mode::OtherAnswer:
                type = 0;
                payload = "[{\"success\":true}]";
                break;
            case Mode::HangUp:
                return;
        }
        char header[14];
        std::memcpy(header, "i3-ipc", 6);
        uint32_t words[2] = {static_cast<uint32_t>(payload.size()), type};
        std::memcpy(header + 6, words, sizeof words);
        if (write(fd, header, sizeof header) != sizeof header) return;
        if (write(fd, payload.data(), payload.size()) < 0) return;
    }

    std::string path_, real_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::Pass};
    std::thread thread_;
};

// The log (standard error) into a file while it lives.
class LogCapture {
public:
    explicit LogCapture(const std::string& path) : path_(path), saved_(dup(2)) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~LogCapture() { Restore(); }
    std::string Text() {
        Restore();
        return e2e::ReadFile(path_);
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_;
};

// Whenever the windows cannot be listed, that cycle publishes the paused
// frame and says why; the next cycle that lists them publishes the screen.
TEST(SwayPrivacy, WindowsThatCannotBeListedPauseTheFrameAndSaySo) {
    wl::ProbeWindow probe;
    ASSERT_TRUE(session->WaitForWindow("QvProbe"));
    e2e::TempDir dir;
    FakeSwayIpc ipc(dir.path() + "/sway-ipc.sock");
    LogCapture log(dir.path() + "/log");
    Panel panel(dir.path());
    panel.Configure({});
    panel.SetIntervalSeconds(1);
    panel.SetPrivacy(settings::PrivacySettings{0, "class:qvprobe", 0});
    panel.Start();
    const struct {
        const char* what;
        FakeSwayIpc::Mode mode;
    } failures[] = {
        {"stops answering", FakeSwayIpc::Mode::Silent},
        {"answers garbage", FakeSwayIpc::Mode::Garbage},
        {"answers another question", FakeSwayIpc::Mode::OtherAnswer},
        {"hangs up", FakeSwayIpc::Mode::HangUp},
    };
    std::string rgb;
    ASSERT_TRUE(TakePicture(panel, &rgb));
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        ASSERT_FALSE(PausedFrame(rgb)) << "sway's tree passed on";
        EXPECT_EQ(CountColour(rgb, wl::ProbeWindow::kColour), 0);
        ipc.Set(failure.mode);
        // The cycle under way may have listed the windows already.
        bool pausedSeen = false;
        for (int i = 0; i < 3 && !pausedSeen; ++i) {
            ASSERT_TRUE(TakePicture(panel, &rgb));
            pausedSeen = PausedFrame(rgb);
        }
        EXPECT_TRUE(pausedSeen);
        EXPECT_EQ(CountColour(rgb, wl::ProbeWindow::kColour), 0);
        EXPECT_NE(panel.StatusText().find(grab::kUnlistedWords), std::string::npos) << panel.StatusText();
        ipc.Set(FakeSwayIpc::Mode::Pass);
        for (int i = 0; i < 3 && PausedFrame(rgb); ++i) ASSERT_TRUE(TakePicture(panel, &rgb));
    }
    EXPECT_FALSE(PausedFrame(rgb));
    EXPECT_EQ(panel.StatusText().find(grab::kUnlistedWords), std::string::npos) << panel.StatusText();
    std::string text = log.Text();
    size_t told = 0;
    for (size_t at = 0; (at = text.find(grab::kUnlistedWords, at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, std::size(failures)) << text;
    EXPECT_TRUE(panel.Messages().empty()) << ::testing::PrintToString(panel.Messages());
}

}  // namespace

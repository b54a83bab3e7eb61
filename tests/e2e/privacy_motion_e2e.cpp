// A hidden window that will not keep still: the program grabs the whole
// screen every 5 s as BMP under Xvfb and openbox while xdotool moves,
// resizes, maps, unmaps, raises, iconifies and drags a window of the test's
// own client, one solid colour, hidden by its class. No picture may hold
// one pixel of that colour, nor of its client's popup menu; most pictures
// still show the rest of the screen.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "panel_fixture.h"

namespace e2e {
namespace {

constexpr uint32_t kSecret = 0xff00ff;  // the hidden window
constexpr uint32_t kSecretMenu = 0xff40c0;  // its popup menu
constexpr uint32_t kRoot = 0x3a7d2c;
constexpr uint32_t kPaused = 0x1c2430;
// Long enough for several pictures of every kind of motion. A window that
// moved is covered for a moment where it was too: the motion comes at a
// person's pace, a few times a second, so that the rest of the screen shows.
constexpr auto kMotionTime = std::chrono::seconds(36);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// A BMP as the program writes it: 24 or 32 bits, bottom-up rows.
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
                le(offset + static_cast<size_t>(height - 1 - y) * rowBytes + static_cast<size_t>(x) * bytes) & 0xffffff;
    return true;
}

size_t CountOf(const Picture& p, uint32_t colour) {
    size_t n = 0;
    for (uint32_t px : p.pixels) n += px == colour;
    return n;
}

// Where a colour is in a picture, as "left,top to right,bottom".
std::string BoundsOf(const Picture& p, uint32_t a, uint32_t b) {
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t px = p.pixels[static_cast<size_t>(y) * p.width + x];
            if (px != a && px != b) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) + "," +
           std::to_string(bottom);
}

// For a look at a failed run: a PPM anything opens.
void SavePpm(const Picture& p, const std::string& path) {
    std::string out = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    for (uint32_t px : p.pixels) out += {char(px >> 16), char(px >> 8), char(px)};
    WriteFile(path, out);
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A program: a connection of its own, so its windows are one X
// client's. It asks for no events; the server paints the background colour
// wherever the window is exposed.
class Client {
public:
    Client(const std::string& display, std::string cls, std::string instance, std::string title)
        : d_(XOpenDisplay(display.c_str())),
          class_(std::move(cls)),
          instance_(std::move(instance)),
          title_(std::move(title)) {}
    ~Client() {
        if (d_) XCloseDisplay(d_);
    }
    Window Map(int x, int y, int width, int height, uint32_t rgb, bool popup) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = rgb;
        attributes.override_redirect = popup;
        Window w = XCreateWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWOverrideRedirect, &attributes);
        XClassHint hint{const_cast<char*>(instance_.c_str()), const_cast<char*>(class_.c_str())};
        XSetClassHint(d_, w, &hint);
        XStoreName(d_, w, popup ? "" : title_.c_str());
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = x;
        size.y = y;
        size.width = width;
        size.height = height;
        XSetWMNormalHints(d_, w, &size);
        XMapRaised(d_, w);
        XSync(d_, False);
        return w;
    }

private:
    Display* d_;
    std::string class_, instance_, title_;
};

class HiddenInMotion : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        e2e::Run({"xsetroot", "-solid", "#3a7d2c"}, x_->env());
        // A desktop's other windows, which the listing reads too.
        others_ = std::make_unique<Client>(x_->display(), "Editor", "notes", "notes.txt");
        for (int i = 0; i < 40; ++i) others_->Map(40 + 23 * i, 480 + 11 * i, 200, 150, 0x203040 + 8 * i, false);
        secret_ = std::make_unique<Client>(x_->display(), "SecretVault", "vault", "Secret doc");
        window_ = secret_->Map(200, 200, 360, 260, kSecret, false);
        ASSERT_NE(x_->WaitForWindow("Secret doc"), 0u);
        StoredSettings s;
        s.title = "Test page";
        s.pagePath = webDir() + "/cam.html";
        s.caption = "e2e";
        s.rateSeconds = 5;  // the shortest rate there is
        s.grabForeground = false;
        s.moreLines = "\"Hidden windows\"=\"class:SecretVault\"\n";
        std::string text = SettingsFileText(s);
        text.replace(text.find("\"User format\"=hex:00"), 20, "\"User format\"=hex:01");
        WriteFile(settingsPath(), text);
        StartProgram({"--start", "--verbose"});
        ASSERT_NE(WaitForPanel(), 0u);
    }
    void TearDown() override {
        // Before its server goes.
        secret_.reset();
        others_.reset();
        PanelTest::TearDown();
    }
    std::string image() const { return webDir() + "/Quorvane.bmp"; }
    std::string Id(Window w) const { return std::to_string(w); }

    // Runs `motion` (one xdotool command line per call, chained commands
    // with their own sleeps) until the time is up, and reads every picture
    // written meanwhile.
    void Watch(const std::function<std::vector<std::string>(std::mt19937&)>& motion) {
        std::atomic<bool> done{false};
        std::thread mover([&] {
            std::mt19937 random(25);
            while (!done) x_->Xdotool(motion(random));
        });
        const auto end = std::chrono::steady_clock::now() + kMotionTime;
        ino_t last = Inode(image());
        while (std::chrono::steady_clock::now() < end) {
            Picture p;
            ino_t now = Inode(image());
            if (now != last && now != 0 && ReadBmp(image(), &p)) {
                last = now;
                pictures_.push_back(std::move(p));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        done = true;
        mover.join();
    }

    // No picture with a pixel of the hidden client; most show the screen.
    void ExpectNothingLeaked() {
        ASSERT_GE(pictures_.size(), 5u) << "a picture every 5 s";
        size_t leaked = 0, screens = 0;
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const Picture& p = pictures_[i];
            size_t secret = CountOf(p, kSecret) + CountOf(p, kSecretMenu);
            if (secret > 0) {
                ++leaked;
                const std::string saved = std::string(E2E_ARTIFACT_DIR) + "/leaked-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                                          std::to_string(i) + ".ppm";
                SavePpm(p, saved);
                ADD_FAILURE() << "picture " << i << " holds " << secret << " pixels of the hidden client, at "
                              << BoundsOf(p, kSecret, kSecretMenu) << "; saved as " << saved;
            }
            // The rest of the screen: no paused frame, the desktop's colour
            // beside the covers (where the window is and was a moment ago).
            if (CountOf(p, kRoot) > p.pixels.size() / 5 && CountOf(p, kPaused) < p.pixels.size() / 2) ++screens;
        }
        EXPECT_EQ(leaked, 0u) << "of " << pictures_.size() << " pictures";
        EXPECT_GT(screens * 2, pictures_.size()) << "the screen is still published in most pictures";
    }

    std::unique_ptr<Client> secret_, others_;
    Window window_ = 0;
    std::vector<Picture> pictures_;
};

std::vector<std::string> Place(std::mt19937& random, const std::string& window) {
    std::uniform_int_distribution<int> x(-100, 1100), y(-100, 900);
    return {"windowmove", window, std::to_string(x(random)), std::to_string(y(random))};
}

TEST_F(HiddenInMotion, MovedResizedMappedUnmappedRaisedAndIconified) {
    const std::string w = Id(window_);
    Watch([&](std::mt19937& random) {
        std::uniform_int_distribution<int> pick(0, 6), side(80, 700);
        std::vector<std::string> line;
        for (int step = 0; step < 10; ++step) {
            std::vector<std::string> command;
            switch (pick(random)) {
                case 0: command = Place(random, w); break;
                case 1: command = {"windowsize", w, std::to_string(side(random)), std::to_string(side(random))}; break;
                case 2: command = {"windowunmap", w, "sleep", "0.03", "windowmap", w}; break;
                case 3: command = {"windowraise", w}; break;
                case 4: command = {"windowactivate", w}; break;
                case 5: command = {"windowminimize", w, "sleep", "0.03", "windowmap", w}; break;
                default: command = Place(random, w); command.insert(command.end(), {"windowsize", w, "300", "200"});
            }
            line.insert(line.end(), command.begin(), command.end());
            line.insert(line.end(), {"sleep", "0.3"});
        }
        return line;
    });
    ExpectNothingLeaked();
}

TEST_F(HiddenInMotion, DraggedInSmallSteps) {
    // Its title bar, grabbed with the mouse and dragged 4 px every 20 ms,
    // back and forth across the screen.
    const XSession::Geometry at = x_->WindowGeometry(window_);
    x_->Xdotool({"mousemove", std::to_string(at.x + 40), std::to_string(at.y - 8), "mousedown", "1"});
    int direction = 1, travelled = 0;
    Watch([&](std::mt19937&) {
        std::vector<std::string> line;
        for (int step = 0; step < 25; ++step, travelled += 4) {
            if (travelled >= 600) direction = -direction, travelled = 0;
            line.insert(line.end(), {"mousemove_relative", "--", std::to_string(4 * direction), std::to_string(direction),
                                     "sleep", "0.02"});
        }
        return line;
    });
    x_->Xdotool({"mouseup", "1"});
    ExpectNothingLeaked();
    const XSession::Geometry after = x_->WindowGeometry(window_);
    EXPECT_TRUE(after.x != at.x || after.y != at.y) << "the window was dragged";
}

TEST_F(HiddenInMotion, ItsPopupMenuOpenWhileItMoves) {
    // A menu: an override-redirect window of the hidden client, which the
    // window manager knows nothing of, carried along with the window in
    // small steps, raised, closed and opened again now and then.
    const Window menu = secret_->Map(260, 260, 140, 180, kSecretMenu, true);
    const std::string w = Id(window_), m = Id(menu);
    int direction = 1, travelled = 0, step = 0;
    Watch([&](std::mt19937&) {
        std::vector<std::string> line;
        for (int i = 0; i < 25; ++i, ++step, travelled += 4) {
            if (travelled >= 500) direction = -direction, travelled = 0;
            const std::string dx = std::to_string(4 * direction), dy = std::to_string(direction);
            line.insert(line.end(), {"windowmove", "--relative", w, dx, dy, "windowmove", "--relative", m, dx, dy});
            if (step % 20 == 0) line.insert(line.end(), {"windowunmap", m, "sleep", "0.02", "windowmap", m});
            if (step % 20 == 10) line.insert(line.end(), {"windowraise", w, "windowraise", m});
            line.insert(line.end(), {"sleep", "0.02"});
        }
        return line;
    });
    ExpectNothingLeaked();
}

}  // namespace
}  // namespace e2e

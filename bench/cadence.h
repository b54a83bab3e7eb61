#pragma once
// The program and the minimal program at one image every 5 s on a private
// X server, with the CPU each spends per cycle, the X server's included.
// The minimal program reads the root through one MIT-SHM segment and
// encodes its rows straight as they lie, renamed over the last image.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/desktop_picture.h"
#include "bench/minimal_program.h"
#include "platform/x11/xvfb_server.h"

namespace bench {

constexpr int kCadenceSeconds = 5;

inline bool WaitFor(const std::function<bool()>& ready, double seconds) {
    double end = Seconds(CLOCK_MONOTONIC) + seconds;
    while (Seconds(CLOCK_MONOTONIC) < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

inline std::string TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvane-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? name.data() : "";
}

inline void RemoveTree(const std::string& path) {
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

// A private X server of that size and depth 24; the benchmark ends without one.
inline std::unique_ptr<platform::XvfbServer> XvfbOrExit(int width, int height) {
    std::unique_ptr<platform::XvfbServer> server = platform::XvfbServer::Start(width, height, 24);
    if (!server) {
        std::fprintf(stderr, "Xvfb did not start\n");
        std::exit(1);
    }
    return server;
}

// A window manager on the server, so that the panel can be iconified as on
// a desktop; a second for it to take the screen. Its home is under `folder`:
// it writes its log there when it ends, which must be before `folder` goes,
// else the log brings a removed folder back.
inline std::unique_ptr<platform::ChildProcess> WindowManager(const platform::XvfbServer& server,
                                                             const std::string& folder) {
    const std::string home = folder + "/home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    std::unique_ptr<platform::ChildProcess> manager =
        platform::ChildProcess::Start({"openbox", "--sm-disable"}, server.display());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return manager;
}

// The desktop picture as the root's background.
inline void PaintDesktop(Display* display, int width, int height) {
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = DesktopPixel(x, y);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    Pixmap background = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
    GC gc = XCreateGC(display, background, 0, nullptr);
    XPutImage(display, background, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetWindowBackgroundPixmap(display, root, background);
    XClearWindow(display, root);
    XFreeGC(display, gc);
    XFreePixmap(display, background);
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display, False);
}

// The minimal program's work every 5 s, per cycle: this process and the X
// server. `afterImage` runs after each image, the warm-up one included.
inline double MinimalAtCadence(const platform::XvfbServer& server, const std::string& folder, int width, int height,
                               int cycles, const std::function<void()>& afterImage = {}) {
    DirectReference minimal(server.display(), width, height, folder + "/minimal.jpg");
    minimal.Cycle();
    if (afterImage) afterImage();
    const double start = Seconds(CLOCK_MONOTONIC);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID) + ProcessCpu(server.pid());
    for (int i = 0; i < cycles; ++i) {
        // One sleep to the next image: waking to poll would count as its cost.
        const double wait = start + (i + 1) * kCadenceSeconds - Seconds(CLOCK_MONOTONIC);
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        if (!minimal.Cycle()) return -1;
        if (afterImage) afterImage();
    }
    return (Seconds(CLOCK_PROCESS_CPUTIME_ID) + ProcessCpu(server.pid()) - cpu0) / cycles;
}

// Where the program under `folder` publishes: its page and, beside it, the image.
inline std::string CadencePage(const std::string& folder) { return folder + "/web/cam.html"; }
inline std::string CadenceImage(const std::string& folder) { return folder + "/web/Quorvane.jpg"; }

// A home and settings of its own under `folder` for the program started
// next from this process, `settingsText` as its settings file, and an empty
// folder for its page.
inline void PrivateHome(const std::string& folder, const std::string& settingsText) {
    std::string config = folder + "/config", home = folder + "/home", web = folder + "/web";
    for (const std::string& dir : {config, config + "/quorvane", home, web}) mkdir(dir.c_str(), 0700);
    std::ofstream(config + "/quorvane/HKEY_USERS.reg") << settingsText;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

// Each write renames a new file over the image: a new inode per image.
class ImageWrites {
public:
    explicit ImageWrites(std::string image) : image_(std::move(image)) {}
    // True once for every image written since the last call.
    bool Next() {
        struct stat st {};
        if (stat(image_.c_str(), &st) != 0 || st.st_ino == last_) return false;
        last_ = st.st_ino;
        return true;
    }

private:
    std::string image_;
    ino_t last_ = 0;
};

// Settings for the program as the minimal program works: JPEG at quality
// 60 every 5 s without caption and stamp, hiding `patterns`.
inline std::string MinimalWorkSettings(const std::string& pagePath, const std::string& patterns) {
    return "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n"
           "\"Edit Title\"=\"Quorvane - Page Title\"\n"
           "\"Pathname\"=\"" + pagePath + "\"\n"
           "\"Password\"=\"caption\"\n"
           "\"Add text\"=hex:00,00,00,00\n"
           "\"DateStamp\"=hex:00,00,00,00\n"
           "\"User freq\"=hex:05,00,00,00\n"
           "\"User pos\"=hex:02\n"
           "\"User format\"=hex:00\n"
           "\"User size\"=hex:04\n"
           "\"User fore\"=hex:00\n"
           "\"User time\"=hex:00\n"
           "\"Bitmap hdr\"=hex:00\n"
           "\"User quality\"=hex:3c\n"
           "\"Hidden windows\"=\"" + patterns + "\"\n";
}

// The real program started grabbing with `settingsText` (its page at
// CadencePage(folder)), iconified if `minimized`: per cycle, program and X
// server, over `cycles` images after two first ones, since the start-up and
// the first cycle's allocations are not the steady cost. `afterImage` runs
// after each image, the first two included. -1 if an image is late.
// QUORVANE_BENCH_EXE names another build to measure against this one.
inline double ProgramAtCadence(const platform::XvfbServer& server, const std::string& folder,
                               const std::string& settingsText, bool minimized, int cycles,
                               const std::function<void()>& afterImage = {}) {
    PrivateHome(folder, settingsText);
    const char* other = std::getenv("QUORVANE_BENCH_EXE");
    std::vector<std::string> argv = {other && *other ? other : QUORVANE_EXE, "--start"};
    if (minimized) argv.push_back("--minimized");
    std::unique_ptr<platform::ChildProcess> program = platform::ChildProcess::Start(argv, server.display());
    if (!program) return -1;
    ImageWrites writes(CadenceImage(folder));
    auto nextImage = [&] {
        if (!WaitFor([&] { return writes.Next(); }, 15)) return false;
        if (afterImage) afterImage();
        return true;
    };
    for (int i = 0; i < 2; ++i)
        if (!nextImage()) return -1;
    const double cpu0 = ProcessCpu(program->pid()) + ProcessCpu(server.pid());
    for (int i = 0; i < cycles; ++i)
        if (!nextImage()) return -1;
    const double cpu = ProcessCpu(program->pid()) + ProcessCpu(server.pid()) - cpu0;
    program.reset();
    RemoveTree(folder + "/web");
    return cpu / cycles;
}

}  // namespace bench

// Encoding only what changed against the minimal program (the whole root
// read into one segment and encoded straight from its rows), on a private
// Xvfb at 1920x1080 and 3840x2160, in three scenes: a clock that ticks, a
// terminal scrolling over a third of the screen, the whole screen new each
// cycle. Before each cycle the scene is drawn by a client of its own; the
// cycle's CPU counts this process and the X server, the drawing not. The
// program's cycle is the capture with caption and date stamp through the
// changes-only encoder, at one image every 5 s by its clock, so the
// periodic whole encode (every 180 s) falls in each run of 36 cycles.
//
// Usage: changes_cycle [cycles [rounds]] (defaults 36 and 3); the two take
// turns after each step of the scene; medians of the rounds' ratios.
// changes_cycle --cadence [cycles [rounds]] (defaults 6 and 1): the real
// program, iconified, with "Encode changes only" on and off, and the minimal
// program, each at one image every 5 s and the scene stepped after each
// image; CPU of the process and the X server over whole intervals, so the
// panel's ticks between images count (and the drawing, for both alike);
// QUORVANE_BENCH_EXE names another build of the program to run instead.
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/cadence.h"
#include "bench/desktop_picture.h"
#include "bench/median.h"
#include "bench/minimal_program.h"
#include "grab/capture.h"
#include "grab/change_watch.h"
#include "imagefile/changes_jpeg.h"
#include "imagefile/changes_jpeg_file.h"
#include "imagefile/image_writer.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"
#include "process/clock.h"

namespace {

using bench::Median;
using bench::RemoveTree;
using bench::TempFolder;

constexpr int kIntervalSeconds = bench::kCadenceSeconds;

// The program's clock, five seconds on at every cycle.
class CycleClock : public platform::Clock {
public:
    int64_t Now() override { return now; }
    std::string FormatLocal(int64_t seconds, const char* format) override {
        std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&t, &local);
        char text[128];
        return std::string(text, std::strftime(text, sizeof text, format, &local));
    }
    int64_t now = 1700000000;
};

class QuietHost : public imagefile::ImageWriteHost {
public:
    void StopGrabbing() override {}
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "writer: %s\n", text.c_str()); }
    int JpegQuality() override { return bench::kMinimalQuality; }
};

// Draws the scenes on the root through a connection of its own.
class Scene {
public:
    enum Kind { kClock, kScroll, kWhole };

    Scene(const std::string& display, int width, int height)
        : display_(XOpenDisplay(display.c_str())), width_(width), height_(height) {
        root_ = DefaultRootWindow(display_);
        gc_ = XCreateGC(display_, root_, 0, nullptr);
        for (int i = 0; i < 2; ++i) pictures_[i] = Picture(i);
        XCopyArea(display_, pictures_[0], root_, gc_, 0, 0, unsigned(width), unsigned(height), 0, 0);
        XSync(display_, False);
    }
    ~Scene() {
        for (Pixmap p : pictures_) XFreePixmap(display_, p);
        XFreeGC(display_, gc_);
        XCloseDisplay(display_);
    }

    void Step(Kind kind) {
        ++step_;
        switch (kind) {
        case kClock: {
            // A panel clock: "12:34:56" in the top right corner.
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", (step_ / 720) % 24, (step_ / 12) % 60, (step_ * 5) % 60);
            XSetForeground(display_, gc_, 0xF0F0F0);
            XSetBackground(display_, gc_, 0x202020);
            XDrawImageString(display_, root_, gc_, width_ - 120, 14, text, 8);
            break;
        }
        case kScroll: {
            // A terminal over the middle third, two thirds wide: everything
            // up one line, a new line at the bottom.
            const int x = 0, y = height_ / 3, w = width_ * 2 / 3, h = height_ / 3, line = 16;
            XCopyArea(display_, root_, root_, gc_, x, y + line, unsigned(w), unsigned(h - line), x, y);
            XSetForeground(display_, gc_, 0x101010);
            XFillRectangle(display_, root_, gc_, x, y + h - line, unsigned(w), unsigned(line));
            XSetForeground(display_, gc_, 0x30E030);
            XSetBackground(display_, gc_, 0x101010);
            std::string text = "$ make -j8 step " + std::to_string(step_) + " ";
            while (static_cast<int>(text.size()) * 6 < w) text += "src/object_" + std::to_string(step_ * 7 % 97) + ".o ";
            XDrawImageString(display_, root_, gc_, x + 2, y + h - 4, text.c_str(), int(text.size()));
            break;
        }
        case kWhole:
            XCopyArea(display_, pictures_[step_ % 2], root_, gc_, 0, 0, unsigned(width_), unsigned(height_), 0, 0);
            break;
        }
        XSync(display_, False);
    }

private:
    // The desktop picture, the second one shifted so that every row differs.
    Pixmap Picture(int shift) {
        int screen = DefaultScreen(display_);
        std::vector<uint32_t> pixels(size_t(width_) * size_t(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                pixels[size_t(y) * size_t(width_) + size_t(x)] = bench::DesktopPixel(x + shift * 37, y + shift * 5);
        XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels.data()), unsigned(width_), unsigned(height_), 32,
                                     width_ * 4);
        Pixmap pixmap = XCreatePixmap(display_, root_, unsigned(width_), unsigned(height_), 24);
        XPutImage(display_, pixmap, gc_, image, 0, 0, 0, 0, unsigned(width_), unsigned(height_));
        image->data = nullptr;
        XDestroyImage(image);
        return pixmap;
    }

    Display* display_;
    int width_, height_;
    Window root_;
    GC gc_;
    Pixmap pictures_[2];
    int step_ = 0;
};

// The program's cycle: capture with caption and stamp, changes-only JPEG.
class ChangesProgram {
public:
    ChangesProgram(const std::string& display, std::string path)
        : screen_(platform::X11Screen::Open(display.c_str())), path_(std::move(path)) {
        inputs_.grabForeground = false;
        inputs_.addText = true;
        inputs_.captionText = "Quorvane - Page Title";
        inputs_.addDateStamp = true;
        inputs_.intervalSeconds = kIntervalSeconds;
        inputs_.changes = &watch_;
    }
    bool Cycle(imagefile::ChangesReport* report) {
        clock_.now += kIntervalSeconds;
        grab::CapturedFrame frame;
        if (grab::CaptureFrame(*screen_, clock_, inputs_, frame, palette_) != 0) return false;
        imagefile::ChangesJpegInput input;
        input.encoder = &encoder_;
        input.changes.known = frame.damage.known;
        input.changes.whole = frame.damage.whole;
        input.changes.damaged = frame.damage.damaged;
        input.changes.sampled = frame.damage.sampled;
        if (imagefile::WriteImageFile(path_, frame.description, *frame.bitmap, palette_, 0, host_, &input) != 1)
            return false;
        watch_.Published(input.report.missedChange);
        *report = input.report;
        return true;
    }

private:
    std::unique_ptr<platform::X11Screen> screen_;
    std::string path_;
    CycleClock clock_;
    grab::CaptureInputs inputs_;
    grab::ChangeWatch watch_;
    imagefile::ChangesJpegEncoder encoder_;
    platform::Palette palette_{};
    QuietHost host_;
};

// CPU seconds of this process and the server per cycle of each of the
// two, for `cycles` steps of the scene (not counted), each followed by a
// cycle of both: load that comes and goes hits them alike.
struct Pair {
    double first = 0, second = 0;
};
Pair Run(pid_t server, Scene& scene, Scene::Kind kind, int cycles, const std::function<bool()>& first,
         const std::function<bool()>& second) {
    Pair cost;
    auto measure = [server](const std::function<bool()>& cycle) {
        double cpu = bench::Seconds(CLOCK_PROCESS_CPUTIME_ID) + bench::ProcessCpu(server);
        if (!cycle()) {
            std::fprintf(stderr, "a cycle failed\n");
            std::exit(1);
        }
        return bench::Seconds(CLOCK_PROCESS_CPUTIME_ID) + bench::ProcessCpu(server) - cpu;
    };
    for (int i = 0; i < cycles; ++i) {
        scene.Step(kind);
        if (i % 2) {
            cost.second += measure(second);
            cost.first += measure(first);
        } else {
            cost.first += measure(first);
            cost.second += measure(second);
        }
    }
    cost.first /= cycles;
    cost.second /= cycles;
    return cost;
}

void RunSize(int width, int height, int cycles, int rounds) {
    std::unique_ptr<platform::XvfbServer> server = bench::XvfbOrExit(width, height);
    const std::string folder = TempFolder();
    Scene scene(server->display(), width, height);
    struct Named {
        Scene::Kind kind;
        const char* name;
    };
    std::printf("%dx%d, %d rounds of %d cycles, CPU per cycle with the X server's, medians:\n", width, height, rounds,
                cycles);
    for (Named s : {Named{Scene::kClock, "clock ticking"}, Named{Scene::kScroll, "scrolling terminal"},
                    Named{Scene::kWhole, "whole screen new"}}) {
        std::vector<double> minimal, program, ratio, rows;
        for (int round = 0; round < rounds; ++round) {
            bench::DirectReference reference(server->display(), width, height, folder + "/minimal.jpg");
            ChangesProgram changes(server->display(), folder + "/program.jpg");
            imagefile::ChangesReport report;
            int64_t coded = 0, total = 0;
            // The first of each codes everything: not the steady cost.
            reference.Cycle();
            changes.Cycle(&report);
            Pair cost = Run(server->pid(), scene, s.kind, cycles, [&] { return reference.Cycle(); }, [&] {
                bool ok = changes.Cycle(&report);
                coded += report.rowsCoded;
                total += report.rowsTotal;
                return ok;
            });
            minimal.push_back(cost.first);
            program.push_back(cost.second);
            ratio.push_back(program.back() / minimal.back());
            rows.push_back(total ? double(coded) / double(total) : 0);
        }
        std::printf("  %-20s minimal %7.2f ms  changes only %7.2f ms  rows coded %5.1f %%  ratio %.2f\n", s.name,
                    1e3 * Median(minimal), 1e3 * Median(program), 100 * Median(rows), Median(ratio));
    }
    RemoveTree(folder);
}

std::string ProgramSettings(const std::string& pagePath, bool changesOnly) {
    return "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n"
           "\"Edit Title\"=\"Quorvane - Page Title\"\n"
           "\"Pathname\"=\"" + pagePath + "\"\n"
           "\"Password\"=\"Quorvane - Page Title\"\n"
           "\"Add text\"=hex:01,00,00,00\n"
           "\"DateStamp\"=hex:01,00,00,00\n"
           "\"User freq\"=hex:05,00,00,00\n"
           "\"User pos\"=hex:02\n"
           "\"User format\"=hex:00\n"
           "\"User size\"=hex:04\n"
           "\"User fore\"=hex:00\n"
           "\"User time\"=hex:00\n"
           "\"Bitmap hdr\"=hex:00\n"
           "\"User quality\"=hex:3c\n"
           "\"Encode changes only\"=hex:0" + std::string(changesOnly ? "1" : "0") + ",00,00,00\n";
}

void CadenceSize(int width, int height, int cycles, int rounds) {
    std::unique_ptr<platform::XvfbServer> server = bench::XvfbOrExit(width, height);
    const std::string folder = TempFolder();
    std::unique_ptr<platform::ChildProcess> manager = bench::WindowManager(*server, folder);
    Scene scene(server->display(), width, height);
    const std::string changesSettings = ProgramSettings(bench::CadencePage(folder), true);
    const std::string wholeSettings = ProgramSettings(bench::CadencePage(folder), false);
    std::printf("%dx%d, one image every %d s, %d rounds of %d cycles, CPU per cycle with the X server's, medians:\n",
                width, height, kIntervalSeconds, rounds, cycles);
    struct Named {
        Scene::Kind kind;
        const char* name;
    };
    for (Named s : {Named{Scene::kClock, "clock ticking"}, Named{Scene::kScroll, "scrolling terminal"},
                    Named{Scene::kWhole, "whole screen new"}}) {
        std::vector<double> minimal, program, whole, ratio, wholeRatio;
        // The scene moves on after each image, the first ones included.
        auto step = [&scene, &s] { scene.Step(s.kind); };
        for (int round = 0; round < rounds; ++round) {
            minimal.push_back(bench::MinimalAtCadence(*server, folder, width, height, cycles, step));
            program.push_back(bench::ProgramAtCadence(*server, folder, changesSettings, true, cycles, step));
            whole.push_back(bench::ProgramAtCadence(*server, folder, wholeSettings, true, cycles, step));
            ratio.push_back(program.back() / minimal.back());
            wholeRatio.push_back(whole.back() / minimal.back());
        }
        std::printf("  %-20s minimal %7.2f ms  changes only %7.2f ms (ratio %.2f)  whole encode %7.2f ms (ratio %.2f)\n",
                    s.name, 1e3 * Median(minimal), 1e3 * Median(program), Median(ratio), 1e3 * Median(whole),
                    Median(wholeRatio));
    }
    manager.reset();
    RemoveTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::strcmp(argv[1], "--cadence") == 0) {
        const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
        const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
        CadenceSize(1920, 1080, cycles, rounds);
        CadenceSize(3840, 2160, cycles, rounds);
        return 0;
    }
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 36;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    RunSize(1920, 1080, cycles, rounds);
    RunSize(3840, 2160, cycles, rounds);
    return 0;
}

// What hiding windows costs on a desktop like a user's: a private Xvfb with
// openbox, a desktop picture, and 10 / 40 / 160 windows, each of its own X
// client and framed by the window manager. At 1920x1080 and 3840x2160:
// - one listing as a cycle makes it (held server, listing, release), wall
//   time and CPU of this process plus the X server, many times over;
// - the real program at one image every 5 s, iconified, without caption
//   and stamp, with three "Hide windows:" patterns and without any, beside
//   the minimal program that encodes each frame straight from the captured
//   rows at the same cadence; CPU per cycle of each with the X server's.
//
// Usage: privacy_bench [cycles per run, 4 by default [rounds, 3 by default]]
//        privacy_bench --listing: the listings alone, in seconds
// QUORVANE_BENCH_EXE names another build of the program to run instead.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/cadence.h"
#include "bench/median.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"

namespace {

using bench::Median;

const char* const kPatterns = "class:Secret*; title:*Bank*; keepass*";

// One X client per window; every tenth is hidden by its class, every tenth
// by its title, the rest by nothing.
class Windows {
public:
    explicit Windows(std::string display) : display_(std::move(display)) {}
    ~Windows() { Resize(0); }
    // Exactly `count` windows, each framed by the window manager.
    bool Resize(int count, int screenWidth = 1920, int screenHeight = 1080) {
        while (static_cast<int>(clients_.size()) > count) {
            XCloseDisplay(clients_.back());
            clients_.pop_back();
        }
        while (static_cast<int>(clients_.size()) < count) {
            Display* d = XOpenDisplay(display_.c_str());
            if (!d) return false;
            int i = static_cast<int>(clients_.size());
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), (i * 37) % (screenWidth - 300),
                                           (i * 53) % (screenHeight - 200), 300, 200, 0, 0,
                                           0x204060u + static_cast<unsigned>(i));
            std::string title = i % 10 == 5 ? "My Bank - Browser" : "a window " + std::to_string(i);
            XClassHint hint{const_cast<char*>("app"), const_cast<char*>(i % 10 == 0 ? "Secret" : "App")};
            XSetClassHint(d, w, &hint);
            XStoreName(d, w, title.c_str());
            XMapWindow(d, w);
            XSync(d, False);
            clients_.push_back(d);
            windows_.push_back(w);
        }
        windows_.resize(clients_.size());
        // Framed: the window manager has reparented every one.
        return bench::WaitFor([&] {
            for (size_t i = 0; i < clients_.size(); ++i) {
                Window root = None, parent = None, *children = nullptr;
                unsigned n = 0;
                if (!XQueryTree(clients_[i], windows_[i], &root, &parent, &children, &n)) return false;
                if (children) XFree(children);
                if (parent == root) return false;
            }
            return true;
        }, 30);
    }

private:
    std::string display_;
    std::vector<Display*> clients_;
    std::vector<Window> windows_;
};

// One listing as the capture makes it, CPU with the X server's and wall, in ms.
void ListingCost(const platform::XvfbServer& server, platform::X11Screen& screen, int windows) {
    const int runs = std::max(20, 4000 / std::max(windows, 1));
    std::vector<platform::WindowRecord> records;
    auto list = [&] {
        records.clear();
        screen.FreezeScreen();
        platform::WindowListing listing = screen.ListWindows(&records);
        screen.ThawScreen();
        return listing == platform::WindowListing::Listed;
    };
    list();
    const double wall = bench::Seconds(CLOCK_MONOTONIC);
    const double cpu = bench::Seconds(CLOCK_PROCESS_CPUTIME_ID) + bench::ProcessCpu(server.pid());
    for (int i = 0; i < runs; ++i) {
        if (!list()) {
            std::printf("  %3d windows: the listing failed\n", windows);
            return;
        }
    }
    const double cpuMs = 1e3 * (bench::Seconds(CLOCK_PROCESS_CPUTIME_ID) + bench::ProcessCpu(server.pid()) - cpu) / runs;
    const double wallMs = 1e3 * (bench::Seconds(CLOCK_MONOTONIC) - wall) / runs;
    std::printf("  listing, %3d windows (%zu records): cpu+server %6.2f ms  wall %6.2f ms\n", windows, records.size(),
                cpuMs, wallMs);
}

// Rounds of all runs in turn, so that a change in the machine's load hits
// all alike; the ratios are the medians of each round's ratio.
void Size(int width, int height, int cycles, int rounds, bool listingOnly) {
    std::unique_ptr<platform::XvfbServer> server = bench::XvfbOrExit(width, height);
    Display* painter = XOpenDisplay(server->display().c_str());
    bench::PaintDesktop(painter, width, height);
    const std::string folder = bench::TempFolder();
    std::unique_ptr<platform::ChildProcess> manager = bench::WindowManager(*server, folder);
    std::unique_ptr<platform::X11Screen> screen = platform::X11Screen::Open(server->display().c_str());
    Windows windows(server->display());
    const std::string plainSettings = bench::MinimalWorkSettings(bench::CadencePage(folder), "");
    const std::string hidingSettings = bench::MinimalWorkSettings(bench::CadencePage(folder), kPatterns);
    std::printf("%dx%d under openbox, one image every %d s, %d rounds of %d cycles, CPU per cycle with the X "
                "server's:\n",
                width, height, bench::kCadenceSeconds, rounds, cycles);
    const std::vector<int> counts = {10, 40, 160};
    std::vector<double> minimal, plain;
    std::vector<std::vector<double>> hiding(counts.size()), ratio(counts.size());
    for (int round = 0; round < (listingOnly ? 1 : rounds); ++round) {
        if (!listingOnly) {
            minimal.push_back(1e3 * bench::MinimalAtCadence(*server, folder, width, height, cycles));
            plain.push_back(1e3 * bench::ProgramAtCadence(*server, folder, plainSettings, true, cycles));
        }
        for (size_t k = 0; k < counts.size(); ++k) {
            if (!windows.Resize(counts[k], width, height)) {
                std::printf("  %d windows: not all were framed\n", counts[k]);
                continue;
            }
            if (round == 0) ListingCost(*server, *screen, counts[k]);
            if (listingOnly) continue;
            hiding[k].push_back(1e3 * bench::ProgramAtCadence(*server, folder, hidingSettings, true, cycles));
            ratio[k].push_back(hiding[k].back() / minimal.back());
        }
        windows.Resize(0);
        if (!listingOnly) {
            std::printf("  round %d: minimal %6.2f ms, no patterns %6.2f ms", round + 1, minimal.back(), plain.back());
            for (size_t k = 0; k < counts.size(); ++k)
                if (!hiding[k].empty()) std::printf(", %d windows %6.2f ms", counts[k], hiding[k].back());
            std::printf("\n");
        }
    }
    if (!listingOnly) {
        std::vector<double> plainRatio;
        for (size_t r = 0; r < plain.size(); ++r) plainRatio.push_back(plain[r] / minimal[r]);
        std::printf("  medians: minimal program %7.2f ms, program without patterns %7.2f ms (%.2fx)\n", Median(minimal),
                    Median(plain), Median(plainRatio));
        for (size_t k = 0; k < counts.size(); ++k)
            if (!hiding[k].empty())
                std::printf("  medians: program, %3d windows, three patterns %7.2f ms (%.2fx the minimal program)\n",
                            counts[k], Median(hiding[k]), Median(ratio[k]));
    }
    screen.reset();
    manager.reset();
    XCloseDisplay(painter);
    bench::RemoveTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool listingOnly = argc > 1 && std::strcmp(argv[1], "--listing") == 0;
    const int cycles = argc > 1 && !listingOnly ? std::max(1, std::atoi(argv[1])) : 4;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    Size(1920, 1080, cycles, rounds, listingOnly);
    Size(3840, 2160, cycles, rounds, listingOnly);
    return 0;
}

// What the privacy guards add to a capture of 1920x1080 under a private
// Xvfb: the list of windows (with N top-level windows of their own
// clients), covering them, and the paused frame that skips the read.
#include <benchmark/benchmark.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

#include "grab/capture.h"
#include "grab/privacy.h"
#include "process/clock.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"

namespace {

struct Desk {
    std::unique_ptr<platform::XvfbServer> server;
    std::unique_ptr<platform::X11Screen> screen;
    std::vector<Display*> clients;  // one program per window
};

Desk& DeskWith(int windows) {
    static Desk desk;
    if (!desk.server) {
        desk.server = platform::XvfbServer::Start(1920, 1080, 24);
        if (desk.server) desk.screen = platform::X11Screen::Open(desk.server->display().c_str());
    }
    // Exactly `windows` of them: a closed connection takes its window along.
    while (static_cast<int>(desk.clients.size()) > windows) {
        XCloseDisplay(desk.clients.back());
        desk.clients.pop_back();
    }
    while (desk.screen && static_cast<int>(desk.clients.size()) < windows) {
        Display* d = XOpenDisplay(desk.server->display().c_str());
        if (!d) break;
        int i = static_cast<int>(desk.clients.size());
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), (i * 37) % 1600, (i * 53) % 800, 300, 200, 0, 0,
                                       0x204060u + static_cast<unsigned>(i));
        XClassHint hint{const_cast<char*>(i % 10 == 0 ? "secret" : "app"), const_cast<char*>("App")};
        XSetClassHint(d, w, &hint);
        XStoreName(d, w, "a window");
        XMapWindow(d, w);
        XSync(d, False);
        desk.clients.push_back(d);
    }
    return desk;
}

void Capture(benchmark::State& state, const char* rules, const char* pausedWords) {
    Desk& desk = DeskWith(static_cast<int>(state.range(0)));
    if (!desk.screen) return state.SkipWithError("Xvfb did not start");
    platform::SystemClock clock;
    platform::Palette palette{};
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.hide = grab::ParseHideRules(rules, false);
    inputs.pausedWords = pausedWords;
    for (auto _ : state) {
        grab::CapturedFrame frame;
        if (grab::CaptureFrame(*desk.screen, clock, inputs, frame, palette) != 0) return state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame.bitmap.get());
    }
}

void Plain(benchmark::State& state) { Capture(state, "", ""); }
void Hiding(benchmark::State& state) { Capture(state, "instance:secret", ""); }
void Paused(benchmark::State& state) { Capture(state, "", grab::kLockedWords); }

void ListOnly(benchmark::State& state) {
    Desk& desk = DeskWith(static_cast<int>(state.range(0)));
    if (!desk.screen) return state.SkipWithError("Xvfb did not start");
    for (auto _ : state) {
        std::vector<platform::WindowRecord> windows;
        if (desk.screen->ListWindows(&windows) != platform::WindowListing::Listed)
            return state.SkipWithError("the windows could not be listed");
        benchmark::DoNotOptimize(windows.data());
    }
}

void CoverOnly(benchmark::State& state) {
    platform::BitmapDescription d;
    d.bmWidth = 1920;
    d.bmHeight = 1080;
    d.bmBitsPixel = 32;
    d.bmWidthBytes = platform::EvenRowBytes(1920, 32);
    platform::MemoryBitmap bitmap(d);
    platform::Palette palette{};
    std::vector<platform::ClientArea> areas(static_cast<size_t>(state.range(0)), platform::ClientArea{100, 100, 800, 600});
    for (auto _ : state) grab::CoverAreas(bitmap, palette, {0, 0, 1920, 1080}, areas);
}

BENCHMARK(Plain)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(Hiding)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);
BENCHMARK(ListOnly)->Arg(10)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);
BENCHMARK(Paused)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CoverOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

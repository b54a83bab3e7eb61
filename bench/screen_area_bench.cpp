// The cost of a whole-screen capture against one of a region of that
// screen, on a private 3840x2160 Xvfb (depth 24): only the rectangle is
// read, so the cost follows the area, not the root. (Xvfb has no second
// RandR monitor; a region takes the same path as a monitor's rectangle.)
#include <benchmark/benchmark.h>

#include <memory>

#include "grab/capture.h"
#include "process/clock.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"

namespace {

platform::X11Screen* Screen() {
    static std::unique_ptr<platform::XvfbServer> server = platform::XvfbServer::Start(3840, 2160, 24);
    static std::unique_ptr<platform::X11Screen> screen =
        server ? platform::X11Screen::Open(server->display().c_str()) : nullptr;
    return screen.get();
}

void Capture(benchmark::State& state, const char* area) {
    platform::X11Screen* screen = Screen();
    if (!screen) return state.SkipWithError("Xvfb did not start");
    platform::SystemClock clock;
    platform::Palette palette{};
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    std::string error;
    if (!grab::ParseScreenArea(area, &inputs.area, &error)) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        grab::CapturedFrame frame;
        if (grab::CaptureFrame(*screen, clock, inputs, frame, palette) != 0) return state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame.bitmap.get());
        state.counters["pixels"] = frame.description.bmWidth * frame.description.bmHeight;
    }
}

BENCHMARK_CAPTURE(Capture, whole_3840x2160, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Capture, region_1920x1080, "region:1920,1080,1920,1080")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Capture, region_1024x768, "region:100,100,1024,768")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Capture, region_320x240, "region:0,0,320,240")->Unit(benchmark::kMillisecond);

}  // namespace

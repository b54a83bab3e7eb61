// One capture of a full screen under a private Xvfb (depth 24): the capture
// itself (read of the screen, caption and date stamp), the read alone with
// and without MIT-SHM, and the BMP write of the frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "grab/capture.h"
#include "imagefile/image_writer.h"
#include "process/clock.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"

namespace {

struct Desk {
    std::unique_ptr<platform::XvfbServer> server;
    std::unique_ptr<platform::X11Screen> screen;
};

// One server per screen size, started on first use and stopped at exit.
platform::X11Screen* ScreenOf(int width, int height) {
    static std::map<int, Desk> desks;
    Desk& desk = desks[width];
    if (!desk.server) {
        desk.server = platform::XvfbServer::Start(width, height, 24);
        if (desk.server) desk.screen = platform::X11Screen::Open(desk.server->display().c_str());
    }
    return desk.screen.get();
}

grab::CaptureInputs Stamped() {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.captionText = "Quorvane - Page Title";
    inputs.addDateStamp = true;
    return inputs;
}

void Capture(benchmark::State& state) {
    platform::X11Screen* screen = ScreenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!screen) return state.SkipWithError("Xvfb did not start");
    platform::SystemClock clock;
    platform::Palette palette{};
    grab::CaptureInputs inputs = Stamped();
    for (auto _ : state) {
        grab::CapturedFrame frame;
        if (grab::CaptureFrame(*screen, clock, inputs, frame, palette) != 0) return state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame.bitmap.get());
    }
}

// The read of the screen into the frame's image, which the writers then
// read in place.
void ReadPixels(benchmark::State& state) {
    platform::X11Screen* screen = ScreenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!screen) return state.SkipWithError("Xvfb did not start");
    screen->UseSharedMemory(state.range(2) != 0);
    if (screen->UsesSharedMemory() != (state.range(2) != 0)) return state.SkipWithError("no MIT-SHM");
    platform::ClientArea area{0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    std::unique_ptr<platform::Bitmap> bitmap = screen->CreateCompatibleBitmap(area.width, area.height);
    if (!bitmap) return state.SkipWithError("no bitmap");
    for (auto _ : state) {
        if (!screen->CopyToBitmap(*bitmap, area)) return state.SkipWithError("read failed");
        benchmark::ClobberMemory();
    }
    platform::BitmapDescription d = bitmap->Describe();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.bmWidthBytes * d.bmHeight);
    screen->UseSharedMemory(true);
}

class NoHost : public imagefile::ImageWriteHost {
public:
    void StopGrabbing() override {}
    void ShowMessage(const std::string&) override {}
    int JpegQuality() override { return 75; }
};

// Pixel read included: the writer reads the bitmap itself.
void WriteBmp(benchmark::State& state) {
    platform::X11Screen* screen = ScreenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!screen) return state.SkipWithError("Xvfb did not start");
    platform::SystemClock clock;
    platform::Palette palette{};
    grab::CapturedFrame frame;
    grab::CaptureFrame(*screen, clock, Stamped(), frame, palette);
    if (!frame.bitmap) return state.SkipWithError("no frame");
    char pattern[] = "/tmp/quorvane-bench-XXXXXX";
    if (!mkdtemp(pattern)) return state.SkipWithError("no temporary folder");
    std::string path = std::string(pattern) + "/Quorvane.bmp";
    NoHost host;
    for (auto _ : state) {
        if (imagefile::WriteImageFile(path, frame.description, *frame.bitmap, palette, imagefile::kBmpFormat,
                                      host) != 1) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace

BENCHMARK(Capture)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPixels)
    ->ArgNames({"w", "h", "shm"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBmp)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

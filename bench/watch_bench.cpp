// What watching adds to each cycle: the blank check and the fingerprint for
// the unchanged check, on 32-bit frames at 1080p and 4K, for a desktop (the
// blank check gives up within its first rows), a blank screen (the whole
// picture is counted) and a desktop under a nearly plain wallpaper (a late
// give-up), each with the fingerprint, which always reads every row.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/desktop_picture.h"
#include "grab/frame_look.h"

namespace {

enum Picture { kDesktop, kBlank, kMostlyPlain };

std::unique_ptr<platform::MemoryBitmap> Frame(int width, int height, Picture picture) {
    platform::BitmapDescription d;
    d.bmWidth = width;
    d.bmHeight = height;
    d.bmBitsPixel = 32;
    d.bmWidthBytes = width * 4;
    auto bitmap = std::make_unique<platform::MemoryBitmap>(d);
    uint8_t* p = bitmap->bits().data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) {
            uint32_t rgb = 0x101418;
            if (picture == kDesktop) rgb = bench::DesktopPixel(x, y);
            // A plain wallpaper with one small window near the bottom.
            if (picture == kMostlyPlain && y > height * 9 / 10 && x < width / 10) rgb = bench::DesktopPixel(x, y);
            p[0] = static_cast<uint8_t>(rgb), p[1] = static_cast<uint8_t>(rgb >> 8), p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    return bitmap;
}

void Look(benchmark::State& state, int width, int height, Picture picture, grab::LookRequest request) {
    auto bitmap = Frame(width, height, picture);
    platform::Palette palette{};
    for (auto _ : state) benchmark::DoNotOptimize(grab::LookAt(*bitmap, palette, request));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

const grab::LookRequest kBlankOnly{true, false};
const grab::LookRequest kFingerprintOnly{false, true};
const grab::LookRequest kBoth{true, true};

}  // namespace

BENCHMARK_CAPTURE(Look, desktop_blank_1080p, 1920, 1080, kDesktop, kBlankOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, desktop_fingerprint_1080p, 1920, 1080, kDesktop, kFingerprintOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, desktop_both_1080p, 1920, 1080, kDesktop, kBoth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, blank_both_1080p, 1920, 1080, kBlank, kBoth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, mostly_plain_both_1080p, 1920, 1080, kMostlyPlain, kBoth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, desktop_blank_4k, 3840, 2160, kDesktop, kBlankOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, desktop_fingerprint_4k, 3840, 2160, kDesktop, kFingerprintOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, desktop_both_4k, 3840, 2160, kDesktop, kBoth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, blank_both_4k, 3840, 2160, kBlank, kBoth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Look, mostly_plain_both_4k, 3840, 2160, kMostlyPlain, kBoth)->Unit(benchmark::kMillisecond);

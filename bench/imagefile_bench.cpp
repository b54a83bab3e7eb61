// Cost of one image write per cycle, for full-HD and 4K frames at 32 bits:
// the BMP file, and the JPEG path split into RGB conversion and
// compression with the write; the small copy for the page of all PCs.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/desktop_picture.h"
#include "imagefile/image_writer.h"
#include "imagefile/jpeg_writer.h"
#include "imagefile/rgb_convert.h"
#include "imagefile/small_picture.h"
#include "pixels/bitmap.h"

namespace {

class QuietHost : public imagefile::ImageWriteHost {
public:
    void StopGrabbing() override {}
    void ShowMessage(const std::string& text) override { failure = text; }
    int JpegQuality() override { return 60; }
    std::string failure;
};

class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvane-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~ScratchDir() {
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(path_.c_str());
    }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

platform::MemoryBitmap DesktopFrame(int32_t width, int32_t height) {
    platform::BitmapDescription d;
    d.bmWidth = width;
    d.bmHeight = height;
    d.bmWidthBytes = width * 4;
    d.bmBitsPixel = 32;
    d.redMask = 0xFF0000;
    d.greenMask = 0x00FF00;
    d.blueMask = 0x0000FF;
    platform::MemoryBitmap frame(d);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = frame.bits().data() + static_cast<size_t>(y) * static_cast<size_t>(d.bmWidthBytes);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            uint32_t pixel = bench::DesktopPixel(x, y);
            p[0] = static_cast<uint8_t>(pixel);
            p[1] = static_cast<uint8_t>(pixel >> 8);
            p[2] = static_cast<uint8_t>(pixel >> 16);
            p[3] = 0;
        }
    }
    return frame;
}

void SetLabels(benchmark::State& state, int32_t width, int32_t height) {
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

void BM_BmpWrite(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    platform::MemoryBitmap frame = DesktopFrame(width, height);
    platform::Palette palette{};
    ScratchDir dir;
    QuietHost host;
    const std::string path = dir.File("shot.bmp");
    for (auto _ : state) {
        if (imagefile::WriteImageFile(path, frame.Describe(), frame, palette, imagefile::kBmpFormat, host) != 1)
            state.SkipWithError(host.failure.c_str());
    }
    SetLabels(state, width, height);
}

void BM_RgbConvert(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    platform::MemoryBitmap frame = DesktopFrame(width, height);
    platform::Palette palette{};
    for (auto _ : state) {
        // A fresh image each time, as every cycle allocates its own.
        imagefile::RgbImage rgb;
        imagefile::ConvertToRgb(frame.Describe(), frame.bits().data(), palette, rgb);
        benchmark::DoNotOptimize(rgb.pixels.data());
    }
    SetLabels(state, width, height);
}

void BM_JpegCompressAndWrite(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    platform::MemoryBitmap frame = DesktopFrame(width, height);
    platform::Palette palette{};
    imagefile::RgbImage rgb;
    imagefile::ConvertToRgb(frame.Describe(), frame.bits().data(), palette, rgb);
    ScratchDir dir;
    QuietHost host;
    const std::string path = dir.File("shot.jpg");
    for (auto _ : state) {
        if (imagefile::WriteJpegFile(path, 60, rgb, host) != imagefile::kJpegWritten)
            state.SkipWithError(host.failure.c_str());
    }
    SetLabels(state, width, height);
}

void BM_JpegWholePath(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    platform::MemoryBitmap frame = DesktopFrame(width, height);
    platform::Palette palette{};
    ScratchDir dir;
    QuietHost host;
    const std::string path = dir.File("shot.jpg");
    for (auto _ : state) {
        if (imagefile::WriteImageFile(path, frame.Describe(), frame, palette, 0, host) != 1)
            state.SkipWithError(host.failure.c_str());
    }
    SetLabels(state, width, height);
}

// The small copy the page of all PCs shows, written beside each image.
void BM_SmallPicture(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    platform::MemoryBitmap frame = DesktopFrame(width, height);
    platform::Palette palette{};
    ScratchDir dir;
    const std::string path = dir.File("shot-small.jpg");
    std::string failure;
    for (auto _ : state) {
        if (!imagefile::WriteSmallPicture(path, frame.Describe(), frame, palette, imagefile::kSmallPictureWidth, 70,
                                          &failure))
            state.SkipWithError(failure.c_str());
    }
    SetLabels(state, width, height);
}

#define FRAME_SIZES Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)

BENCHMARK(BM_BmpWrite)->FRAME_SIZES;
BENCHMARK(BM_RgbConvert)->FRAME_SIZES;
BENCHMARK(BM_JpegCompressAndWrite)->FRAME_SIZES;
BENCHMARK(BM_JpegWholePath)->FRAME_SIZES;
BENCHMARK(BM_SmallPicture)->FRAME_SIZES;

}  // namespace

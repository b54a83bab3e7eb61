#pragma once
// Helpers for the image file tests: temporary folders, synthetic frames,
// a host that records what the writer asked, and forked children for
// failures that need a file size limit.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefile/image_writer.h"
#include "imagefile/jpeg_writer.h"
#include "imagefile/rgb_convert.h"
#include "temp_files.h"
#include "pixels/bitmap.h"

namespace imagetest {

using TempDir = testfiles::TempFolder;
using testfiles::Exists;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& text) { testfiles::WriteFile(path, text); }

// Records the writer's calls in order: "stop" and "message:<text>".
class RecordingHost : public imagefile::ImageWriteHost {
public:
    void StopGrabbing() override { events.push_back("stop"); }
    void ShowMessage(const std::string& text) override {
        events.push_back("message:" + text);
        if (whileShown) whileShown();
    }
    int JpegQuality() override {
        ++qualityReads;
        return quality;
    }
    void WriteFailed(const std::string& imagePath, const std::string& cause) override {
        writeFailures.push_back(imagePath + ": " + cause);
    }

    std::vector<std::string> events;
    std::vector<std::string> writeFailures;  // "<path>: <cause>", kept apart from the events
    int quality = 60;
    int qualityReads = 0;
    std::function<void()> whileShown;  // runs while the message is "open"
};

constexpr uint8_t kFillByte = 0xEE;  // bytes after a row's pixels: must never reach a file

// A frame of the given depth whose picture bytes vary with position and
// whose fill bytes are kFillByte. rowBytes 0 means the even row length
// the capture gives.
inline platform::MemoryBitmap MakeFrame(int32_t width, int32_t height, int bitsPerPixel,
                                        int32_t rowBytes = 0, uint32_t redMask = 0,
                                        uint32_t greenMask = 0, uint32_t blueMask = 0) {
    platform::BitmapDescription d;
    d.bmWidth = width;
    d.bmHeight = height;
    d.bmWidthBytes = rowBytes ? rowBytes : platform::EvenRowBytes(width, bitsPerPixel);
    d.bmPlanes = 1;
    d.bmBitsPixel = static_cast<uint16_t>(bitsPerPixel);
    d.redMask = redMask;
    d.greenMask = greenMask;
    d.blueMask = blueMask;
    platform::MemoryBitmap frame(d);
    size_t pictureBytes = static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) / 8;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.bits().data() + static_cast<size_t>(y) * static_cast<size_t>(d.bmWidthBytes);
        for (int32_t i = 0; i < d.bmWidthBytes; ++i)
            row[i] = static_cast<size_t>(i) < pictureBytes ? static_cast<uint8_t>((i * 7 + y * 31) % 233)
                                                           : kFillByte;
    }
    return frame;
}

// Entry i is (i, 255 - i, i * 3, i ^ 0x5A) so that a channel mix-up shows.
inline void FillPalette(platform::Palette& palette) {
    for (int i = 0; i < 256; ++i) {
        palette[i].peRed = static_cast<uint8_t>(i);
        palette[i].peGreen = static_cast<uint8_t>(255 - i);
        palette[i].peBlue = static_cast<uint8_t>(i * 3);
        palette[i].peFlags = static_cast<uint8_t>(i ^ 0x5A);
    }
}

// The JPEG path as the writer first had it: the whole buffer read with
// GetBitmapBits, converted into an RGB image, compressed as JCS_RGB. What
// the writer makes of a frame today must match it byte for byte.
inline std::vector<uint8_t> RgbPathJpeg(const std::string& path, const platform::Bitmap& frame,
                                        const platform::Palette& palette, int quality) {
    platform::BitmapDescription d = frame.Describe();
    std::vector<uint8_t> buffer(static_cast<size_t>(d.bmWidthBytes) * static_cast<size_t>(d.bmHeight));
    frame.GetBitmapBits(buffer.data(), buffer.size());
    imagefile::RgbImage rgb;
    imagefile::ConvertToRgb(d, buffer.data(), palette, rgb);
    RecordingHost host;
    if (imagefile::WriteJpegFile(path, quality, rgb, host) != imagefile::kJpegWritten) return {};
    return ReadBytes(path);
}

// The file WriteImageFile makes of `frame` in `format` (0 JPEG, 1 BMP).
inline std::vector<uint8_t> WrittenFile(const std::string& path, const platform::Bitmap& frame,
                                        const platform::Palette& palette, int format, int quality = 60) {
    RecordingHost host;
    host.quality = quality;
    if (imagefile::WriteImageFile(path, frame.Describe(), frame, palette, format, host) != 1 || !host.events.empty())
        return {};
    return ReadBytes(path);
}

struct ChildResult {
    bool exited = false;  // false: ended by a signal
    int code = -1;
    std::string output;  // what the child wrote to its pipe
};

// Runs `body` in a forked child with a file size limit of `fileSizeLimit`
// bytes (0: none) and SIGXFSZ ignored, so an oversized write fails with
// EFBIG. The child hands text back through the pipe fd it is given.
inline ChildResult RunInChild(rlim_t fileSizeLimit, const std::function<int(int fd)>& body) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        if (fileSizeLimit) {
            rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int code = body(fds[1]);
        close(fds[1]);
        _exit(code);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    if (result.exited) result.code = WEXITSTATUS(status);
    return result;
}

inline void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// The host's events joined by newlines, for a child to send back.
inline std::string JoinEvents(const std::vector<std::string>& events) {
    std::string joined;
    for (const std::string& e : events) joined += e + "\n";
    return joined;
}

}  // namespace imagetest

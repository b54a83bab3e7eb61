// The frame travels from the server into one client image and the writers
// read it there: the files must be those the copied pixel buffer gives, the
// caption the pixels a whole pixmap would get, on every depth and without
// MIT-SHM; the shared segment is kept while the size stays and given back
// when it changes and when grabbing stops.
#include <gtest/gtest.h>
#include <X11/Xutil.h>
#include <sched.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imagefile/image_writer.h"
#include "platform/x11/text_font.h"
#include "tests/unit/image_test_support.h"
#include "tests/x11/x11_fixture.h"

namespace x11test {
namespace {

using imagetest::RgbPathJpeg;
using imagetest::WrittenFile;

constexpr int kJpeg = 0;

// Random pixel values over the whole root, the same for the same seed on
// servers of the same format.
void PaintRandom(Painter& painter, int width, int height, unsigned seed) {
    Display* display = painter.display();
    XImage* image = XCreateImage(display, DefaultVisual(display, 0), static_cast<unsigned>(painter.depth()), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    ASSERT_TRUE(image);
    std::vector<char> data(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
    std::mt19937 random(seed);
    for (char& c : data) c = static_cast<char>(random());
    image->data = data.data();
    GC gc = XCreateGC(display, painter.root(), 0, nullptr);
    XPutImage(display, painter.root(), gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display, gc);
    image->data = nullptr;
    XDestroyImage(image);
    painter.Sync();
}

grab::CaptureInputs WholeScreen(bool stamped) {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = stamped;
    inputs.captionText = "Caption \xc3\xa9t\xc3\xa9 - Quorvane";
    inputs.addDateStamp = stamped;
    inputs.textPosition = 1;
    return inputs;
}

// The SysV shared-memory mappings of this process.
int SharedMappings() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) count += line.find("/SYSV") != std::string::npos;
    return count;
}

// The frame's picture as the copied buffer of GetBitmapBits holds it.
platform::MemoryBitmap CopiedFrame(const platform::Bitmap& bitmap) {
    return platform::MemoryBitmap(bitmap.Describe(), ReadBits(bitmap));
}

class FramePathDepthTest : public DepthTest {
protected:
    imagetest::TempDir dir;
};

// Both ways of reading, every depth: X's own row length (644 bytes for 641
// pixels at 8 bits) read in place gives the files of the copied buffer.
TEST_P(FramePathDepthTest, FilesFromTheImageAreThoseOfTheCopiedBuffer) {
    PaintRandom(*painter, width, height, 7);
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "MIT-SHM" : "XGetImage");
        screen->UseSharedMemory(shared);
        ASSERT_EQ(Capture(WholeScreen(true)), 0);
        platform::MemoryBitmap copied = CopiedFrame(*frame.bitmap);
        std::vector<uint8_t> bmp = WrittenFile(dir.File("a.bmp"), *frame.bitmap, palette, imagefile::kBmpFormat);
        ASSERT_FALSE(bmp.empty());
        EXPECT_EQ(bmp, WrittenFile(dir.File("b.bmp"), copied, palette, imagefile::kBmpFormat));
        std::vector<uint8_t> jpeg = WrittenFile(dir.File("a.jpg"), *frame.bitmap, palette, kJpeg);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(jpeg, RgbPathJpeg(dir.File("b.jpg"), copied, palette, 60));
    }
}

// Caption and date stamp drawn through a band of rows give the pixels of
// the same texts drawn on a pixmap holding the whole picture: at every
// position, past the right edge, and on a frame lower than the line.
TEST_P(FramePathDepthTest, CaptionPixelsAreThoseOfAWholePixmap) {
    PaintRandom(*painter, width, height, 11);
    Display* display = painter->display();
    platform::x11::TextFont font(display);
    XGCValues values;
    values.subwindow_mode = IncludeInferiors;
    values.foreground = BlackPixel(display, 0);
    values.background = WhitePixel(display, 0);
    GC gc = XCreateGC(display, painter->root(), GCSubwindowMode | GCForeground | GCBackground, &values);
    const std::string caption = "Caption \xc3\xa9t\xc3\xa9 gjpqy | ^_";
    const std::string stamp = "Fri05Jan01 09:04:05";
    struct Case {
        platform::ClientArea area;
        int position;
    } cases[] = {{{0, 0, width, height}, 0},
                 {{0, 0, width, height}, 1},
                 {{0, 0, width, height}, 2},
                 {{30, 40, 90, 60}, 2},   // narrower than the texts
                 {{5, 300, 200, 9}, 1},   // lower than the line
                 {{5, 300, 200, 9}, 0}};
    for (const Case& c : cases) {
        const platform::ClientArea& a = c.area;
        SCOPED_TRACE(std::to_string(a.width) + "x" + std::to_string(a.height) + " position " +
                     std::to_string(c.position));
        int y = grab::CaptionTop(c.position, a.height, font.LineHeight());
        std::unique_ptr<platform::Bitmap> bitmap = screen->CreateCompatibleBitmap(a.width, a.height);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(screen->CopyToBitmap(*bitmap, a));
        screen->TextOut(*bitmap, 0, y, caption);
        screen->TextOut(*bitmap, a.width - screen->GetTextExtent(stamp).cx, y, stamp);
        std::vector<uint8_t> bits = ReadBits(*bitmap);

        Pixmap pixmap = XCreatePixmap(display, painter->root(), static_cast<unsigned>(a.width),
                                      static_cast<unsigned>(a.height), static_cast<unsigned>(painter->depth()));
        XCopyArea(display, painter->root(), pixmap, gc, a.x, a.y, static_cast<unsigned>(a.width),
                  static_cast<unsigned>(a.height), 0, 0);
        font.Draw(pixmap, gc, 0, y, caption);
        font.Draw(pixmap, gc, a.width - font.Width(stamp), y, stamp);
        XImage* whole = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        ASSERT_TRUE(whole);
        platform::BitmapDescription d = bitmap->Describe();
        uint32_t used = d.bmBitsPixel == 8 ? 0xFF : d.redMask | d.greenMask | d.blueMask;
        int mismatches = 0, black = 0;
        for (int py = 0; py < a.height; ++py) {
            for (int px = 0; px < a.width; ++px) {
                uint32_t want = static_cast<uint32_t>(XGetPixel(whole, px, py)) & used;
                black += want == (BlackPixel(display, 0) & used);
                if ((PixelAt(bits, d, px, py) & used) != want && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << px << "," << py;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(black, 0);  // some text was drawn
        XDestroyImage(whole);
        XFreePixmap(display, pixmap);
    }
    XFreeGC(display, gc);
    font.Release();
}

// A screen of either row length: 640 pixels fill whole MCUs and 4-byte
// rows, 641 fill neither.
class FramePathWidthTest : public XServerTest, public testing::WithParamInterface<int> {
protected:
    FramePathWidthTest() {
        width = GetParam();
        height = 200;
    }
    imagetest::TempDir dir;
};

TEST_P(FramePathWidthTest, ScreenJpegIsTheRgbPathsBytesAtEveryQuality) {
    PaintRandom(*painter, width, height, 3);
    ASSERT_EQ(Capture(WholeScreen(true)), 0);
    ASSERT_EQ(frame.description.bmBitsPixel, 32);
    platform::MemoryBitmap copied = CopiedFrame(*frame.bitmap);
    for (int quality : {0, 60, 100}) {
        SCOPED_TRACE(quality);
        std::vector<uint8_t> expected = RgbPathJpeg(dir.File("rgb.jpg"), copied, palette, quality);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(WrittenFile(dir.File("frame.jpg"), *frame.bitmap, palette, kJpeg, quality), expected);
    }
}

std::string WidthName(const testing::TestParamInfo<int>& info) { return "Width" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Xvfb, FramePathWidthTest, testing::Values(640, 641), WidthName);

TEST_F(XServerTest, SegmentIsKeptWhileTheSizeStaysAndGivenBackOnRelease) {
    ASSERT_TRUE(screen->UsesSharedMemory());
    const int before = SharedMappings();
    ASSERT_EQ(Capture(WholeScreen(true)), 0);
    const int first = screen->KeptSegmentId();
    EXPECT_NE(first, -1);
    ASSERT_EQ(Capture(WholeScreen(true)), 0);
    EXPECT_EQ(screen->KeptSegmentId(), first);
    EXPECT_EQ(SharedMappings(), before + 1);

    // Another size: a segment of that size, the old one gone.
    Window window = painter->MapWindow(painter->root(), 10, 10, 120, 90);
    painter->SetActiveWindow(window);
    frame = grab::CapturedFrame{};
    ASSERT_EQ(Capture(grab::CaptureInputs{}), 0);
    ASSERT_EQ(frame.description.bmWidth, 120);
    EXPECT_NE(screen->KeptSegmentId(), first);
    EXPECT_EQ(SharedMappings(), before + 1);

    // Released while a frame still lives: the frame keeps its pixels until
    // it goes, then nothing is left.
    std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
    screen->ReleaseCaptureMemory();
    EXPECT_EQ(screen->KeptSegmentId(), -1);
    EXPECT_EQ(ReadBits(*frame.bitmap), bits);
    frame = grab::CapturedFrame{};
    EXPECT_EQ(SharedMappings(), before);

    // The next capture makes a new one.
    ASSERT_EQ(Capture(WholeScreen(false)), 0);
    EXPECT_NE(screen->KeptSegmentId(), -1);
}

// Two frames alive at once never share a segment.
TEST_F(XServerTest, FramesAliveTogetherKeepTheirOwnPixels) {
    ColourGrid grid(*painter, painter->root(), width, height);
    ASSERT_EQ(Capture(WholeScreen(false)), 0);
    grab::CapturedFrame first = std::move(frame);
    std::vector<uint8_t> firstBits = ReadBits(*first.bitmap);
    painter->Fill(painter->root(), 0, 0, width, height, painter->Pixel(255, 255, 255));
    painter->Sync();
    ASSERT_EQ(Capture(WholeScreen(false)), 0);
    EXPECT_EQ(ReadBits(*first.bitmap), firstBits);
    EXPECT_NE(ReadBits(*frame.bitmap), firstBits);
}

// A window that changes size or vanishes between cycles: every capture has
// the window's size of that moment and its pixels, or none at all.
TEST_P(FramePathDepthTest, WindowChangingSizeOrVanishingBetweenCycles) {
    struct Step {
        int width, height;  // 0: the window is destroyed before the capture
    } steps[] = {{100, 80}, {300, 200}, {300, 200}, {37, 5}, {0, 0}, {160, 120}};
    Window window = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        if (!step.width) {
            XDestroyWindow(painter->display(), window);
            painter->Sync();
            window = 0;
            EXPECT_EQ(Capture(grab::CaptureInputs{}), 1);
            continue;
        }
        if (!window) {
            window = painter->MapWindow(painter->root(), 20, 30, step.width, step.height);
            painter->SetActiveWindow(window);
        } else {
            XResizeWindow(painter->display(), window, static_cast<unsigned>(step.width),
                          static_cast<unsigned>(step.height));
            painter->Sync();
        }
        ColourGrid grid(*painter, window, step.width, step.height);
        ASSERT_EQ(Capture(grab::CaptureInputs{}), 0);
        ASSERT_EQ(frame.description.bmWidth, step.width);
        ASSERT_EQ(frame.description.bmHeight, step.height);
        std::vector<uint8_t> bits = ReadBits(*frame.bitmap);
        uint32_t used = depth == 8 ? 0xFF : frame.description.redMask | frame.description.greenMask |
                                                frame.description.blueMask;
        int mismatches = 0;
        for (int y = 0; y < step.height; ++y)
            for (int x = 0; x < step.width; ++x)
                mismatches += (PixelAt(bits, frame.description, x, y) & used) != (grid.At(x, y) & used);
        EXPECT_EQ(mismatches, 0);
        EXPECT_FALSE(WrittenFile(dir.File("a.jpg"), *frame.bitmap, palette, kJpeg).empty());
        EXPECT_FALSE(WrittenFile(dir.File("a.bmp"), *frame.bitmap, palette, imagefile::kBmpFormat).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, FramePathDepthTest, testing::Values(8, 15, 16, 24), DepthName);

// The files a capture of a random screen gives, on a server started with
// `serverArgs` and the MIT-SHM state that capture ended in.
struct Written {
    std::vector<uint8_t> jpeg, bmp;
    bool sharedMemory = false;
};

Written WriteRandomScreen(const std::vector<std::string>& serverArgs, const std::string& folder) {
    Written out;
    std::unique_ptr<platform::XvfbServer> server = platform::XvfbServer::Start(641, 241, 24, serverArgs);
    if (!server) return out;
    Painter painter(server->display());
    PaintRandom(painter, 641, 241, 5);
    std::unique_ptr<platform::X11Screen> screen = platform::X11Screen::Open(server->display().c_str());
    platform::SystemClock clock;
    platform::Palette palette{};
    grab::CapturedFrame frame;
    grab::CaptureInputs inputs = WholeScreen(true);
    inputs.addDateStamp = false;  // the same text on every server
    if (!screen || grab::CaptureFrame(*screen, clock, inputs, frame, palette) != 0) return out;
    out.sharedMemory = screen->UsesSharedMemory() && screen->KeptSegmentId() != -1;
    out.jpeg = WrittenFile(folder + "/a.jpg", *frame.bitmap, palette, kJpeg);
    out.bmp = WrittenFile(folder + "/a.bmp", *frame.bitmap, palette, imagefile::kBmpFormat);
    return out;
}

TEST(NoSharedMemory, SameFilesThroughXGetImage) {
    imagetest::TempDir dir;
    Written shared = WriteRandomScreen({}, dir.path());
    ASSERT_TRUE(shared.sharedMemory);
    ASSERT_FALSE(shared.jpeg.empty());
    Written plain = WriteRandomScreen({"-extension", "MIT-SHM"}, dir.path());
    EXPECT_FALSE(plain.sharedMemory);
    EXPECT_EQ(plain.jpeg, shared.jpeg);
    EXPECT_EQ(plain.bmp, shared.bmp);
}

// shmget refused: a private IPC namespace whose kernel.shmmax is one page,
// with its own X server. Needs the right to make namespaces (root).
TEST(NoSharedMemory, RefusedSegmentFallsBackToXGetImage) {
    imagetest::TempDir dir;
    Written shared = WriteRandomScreen({}, dir.path());
    ASSERT_FALSE(shared.jpeg.empty());
    std::string folder = dir.path();
    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int fd) {
        if (unshare(CLONE_NEWIPC) != 0) return 2;
        std::ofstream("/proc/sys/kernel/shmmax") << 4096;
        Written refused = WriteRandomScreen({}, folder);
        if (refused.jpeg.empty() || refused.bmp.empty()) return 3;
        imagetest::WriteAll(fd, refused.sharedMemory ? "shared" : "plain");
        return 0;
    });
    if (child.exited && child.code == 2) GTEST_SKIP() << "no right to make an IPC namespace";
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.code, 0);
    EXPECT_EQ(child.output, "plain");
    EXPECT_EQ(imagetest::ReadBytes(folder + "/a.jpg"), shared.jpeg);
    EXPECT_EQ(imagetest::ReadBytes(folder + "/a.bmp"), shared.bmp);
}

}  // namespace
}  // namespace x11test

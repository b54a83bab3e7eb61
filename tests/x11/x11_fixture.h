#pragma once
// A fresh Xvfb server per test, a second client that paints known pictures
// on it, and the capture backend under test on its own connection.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grab/capture.h"
#include "process/clock.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"

namespace x11test {

// Paints on the test server through a connection of its own, as another
// program on the desktop would.
class Painter {
public:
    explicit Painter(const std::string& display);
    ~Painter();

    Display* display() const { return display_; }
    Window root() const { return root_; }
    int depth() const { return depth_; }

    // The pixel value of an RGB colour: from the visual's masks, or an
    // allocated colormap entry on a palette display.
    unsigned long Pixel(uint8_t r, uint8_t g, uint8_t b);
    void Fill(Drawable drawable, int x, int y, int width, int height, unsigned long pixel);
    // A mapped window; override-redirect unless a window manager should
    // manage it.
    Window MapWindow(Window parent, int x, int y, int width, int height, bool overrideRedirect = true);
    void SetActiveWindow(Window window);  // root's _NET_ACTIVE_WINDOW
    // Asks the window manager to activate `window`, as a pager does.
    void RequestActivation(Window window);
    void Sync() { XSync(display_, False); }

private:
    Display* display_;
    Window root_;
    int depth_;
    Visual* visual_;
    GC gc_;
};

// The colour of cell (column, row) of the test picture.
struct Rgb {
    uint8_t r, g, b;
};
Rgb CellColour(int column, int row);

constexpr int kColumns = 16;
constexpr int kRows = 8;

// A grid of colour cells painted over `area` of `drawable`; remembers the
// pixel value of every cell.
struct ColourGrid {
    ColourGrid(Painter& painter, Drawable drawable, int width, int height)
        : cellWidth((width + kColumns - 1) / kColumns), cellHeight((height + kRows - 1) / kRows) {
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                Rgb c = CellColour(column, row);
                pixels[row][column] = painter.Pixel(c.r, c.g, c.b);
                painter.Fill(drawable, column * cellWidth, row * cellHeight, cellWidth, cellHeight,
                             pixels[row][column]);
            }
        }
        painter.Sync();
    }
    unsigned long At(int x, int y) const { return pixels[y / cellHeight][x / cellWidth]; }

    int cellWidth;
    int cellHeight;
    unsigned long pixels[kRows][kColumns];
};

// Raw pixel value at (x, y) of bits laid out as the description says.
uint32_t PixelAt(const std::vector<uint8_t>& bits, const platform::BitmapDescription& d, int x, int y);
std::vector<uint8_t> ReadBits(const platform::Bitmap& bitmap);

class XServerTest : public testing::Test {
protected:
    // Starts a server of this size and depth with these extra arguments
    // (set them in the constructor) and connects painter and screen.
    void SetUp() override;

    int Capture(const grab::CaptureInputs& inputs);

    int width = 641;  // odd: X pads rows to 4 bytes, the bitmap to 2
    int height = 481;
    int depth = 24;
    std::vector<std::string> serverArgs;

    std::unique_ptr<platform::XvfbServer> server;
    std::unique_ptr<Painter> painter;
    std::unique_ptr<platform::X11Screen> screen;
    platform::SystemClock clock;
    grab::CapturedFrame frame;
    platform::Palette palette{};
};

// Same, for each depth Xvfb offers.
class DepthTest : public XServerTest, public testing::WithParamInterface<int> {
protected:
    DepthTest() { depth = GetParam(); }
};

std::string DepthName(const testing::TestParamInfo<int>& info);

}  // namespace x11test

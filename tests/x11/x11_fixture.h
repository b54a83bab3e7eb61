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
#include "platform/clock.h"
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

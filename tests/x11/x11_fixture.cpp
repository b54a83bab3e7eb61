#include "tests/x11/x11_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace x11test {

namespace {

unsigned long Scale(uint8_t value, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    int bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    return (static_cast<unsigned long>(value) >> (8 - bits)) << shift;
}

}  // namespace

Painter::Painter(const std::string& name) {
    display_ = XOpenDisplay(name.c_str());
    if (!display_) throw std::runtime_error("cannot open " + name);
    int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    visual_ = DefaultVisual(display_, screen);
    gc_ = XCreateGC(display_, root_, 0, nullptr);
}

Painter::~Painter() {
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
}

unsigned long Painter::Pixel(uint8_t r, uint8_t g, uint8_t b) {
    if (visual_->c_class == TrueColor) {
        return Scale(r, visual_->red_mask) | Scale(g, visual_->green_mask) | Scale(b, visual_->blue_mask);
    }
    XColor colour{};
    colour.red = static_cast<unsigned short>(r * 257);
    colour.green = static_cast<unsigned short>(g * 257);
    colour.blue = static_cast<unsigned short>(b * 257);
    if (!XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour)) {
        throw std::runtime_error("colormap full");
    }
    return colour.pixel;
}

void Painter::Fill(Drawable drawable, int x, int y, int width, int height, unsigned long pixel) {
    XSetForeground(display_, gc_, pixel);
    XFillRectangle(display_, drawable, gc_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

Window Painter::MapWindow(Window parent, int x, int y, int width, int height, bool overrideRedirect) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect;
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    Window window = XCreateWindow(display_, parent, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
}

void Painter::SetActiveWindow(Window window) {
    Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    unsigned long value = window;
    XChangeProperty(display_, root_, active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(display_, False);
}

void Painter::RequestActivation(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: no focus-stealing rules
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

Rgb CellColour(int column, int row) {
    // Distinct in the top five bits of every channel, so 5-5-5 keeps them apart.
    return Rgb{static_cast<uint8_t>(column * 16 + 8), static_cast<uint8_t>(row * 32 + 24),
               static_cast<uint8_t>(255 - column * 8 - row * 16)};
}

uint32_t PixelAt(const std::vector<uint8_t>& bits, const platform::BitmapDescription& d, int x, int y) {
    const uint8_t* row = &bits[static_cast<size_t>(y) * d.bmWidthBytes];
    switch (d.bmBitsPixel) {
        case 8:
            return row[x];
        case 16:
            return row[2 * x] | row[2 * x + 1] << 8;
        case 24:
            return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
        default:
            return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 |
                   static_cast<uint32_t>(row[4 * x + 3]) << 24;
    }
}

std::vector<uint8_t> ReadBits(const platform::Bitmap& bitmap) {
    platform::BitmapDescription d = bitmap.Describe();
    std::vector<uint8_t> bits(static_cast<size_t>(d.bmWidthBytes) * d.bmHeight, 0xAB);
    bitmap.GetBitmapBits(bits.data(), bits.size());
    return bits;
}

void XServerTest::SetUp() {
    server = platform::XvfbServer::Start(width, height, depth, serverArgs);
    ASSERT_TRUE(server) << "Xvfb did not start";
    painter = std::make_unique<Painter>(server->display());
    screen = platform::X11Screen::Open(server->display().c_str());
    ASSERT_TRUE(screen);
}

std::string DepthName(const testing::TestParamInfo<int>& info) {
    return "Depth" + std::to_string(info.param);
}

int XServerTest::Capture(const grab::CaptureInputs& inputs) {
    frame = grab::CapturedFrame{};
    return grab::CaptureFrame(*screen, clock, inputs, frame, palette);
}

}  // namespace x11test

#include "platform/x11/connection.h"

#include <X11/extensions/XShm.h>

namespace platform {

namespace {

int PixmapBitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = depth;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats) XFree(formats);
    return bits;
}

}  // namespace

X11Screen::Connection::Connection(Display* d)
    : display(d),
      screen(DefaultScreen(d)),
      root(RootWindow(d, screen)),
      depth(DefaultDepth(d, screen)),
      bitsPerPixel(PixmapBitsPerPixel(d, depth)),
      visual(DefaultVisual(d, screen)),
      colormap(DefaultColormap(d, screen)),
      activeWindow(XInternAtom(d, "_NET_ACTIVE_WINDOW", False)),
      redMask(static_cast<uint32_t>(visual->red_mask)),
      greenMask(static_cast<uint32_t>(visual->green_mask)),
      blueMask(static_cast<uint32_t>(visual->blue_mask)),
      hasSharedMemory(XShmQueryExtension(d)),
      useSharedMemory(hasSharedMemory),
      font(d) {
    XGCValues values;
    // Copies read what the screen shows, child windows included; parts of
    // the source outside the screen stay as the pixmap was (cleared to black).
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    values.foreground = BlackPixel(d, screen);
    values.background = WhitePixel(d, screen);
    gc = XCreateGC(d, root, GCSubwindowMode | GCGraphicsExposures | GCForeground | GCBackground,
                   &values);
}

bool X11Screen::Connection::RootSize(int* width, int* height) const {
    Window windowRoot = None;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, rootDepth = 0;
    if (!XGetGeometry(display, root, &windowRoot, &x, &y, &w, &h, &border, &rootDepth)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

X11Screen::Connection::~Connection() {
    font.Release();
    keptSegment.reset();
    XFreeGC(display, gc);
    XCloseDisplay(display);
}

}  // namespace platform

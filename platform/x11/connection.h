#pragma once
// The display connection one X11Screen and its bitmaps share; the bitmaps
// hold it so that it stays open as long as any of them lives.
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "platform/x11/shared_segment.h"
#include "platform/x11/text_font.h"
#include "platform/x11/x11_screen.h"

namespace platform {

struct X11Screen::Connection {
    explicit Connection(Display* display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The root's size now: a screen can change size (RandR) while we run.
    bool RootSize(int* width, int* height) const;

    Display* display;
    int screen;
    Window root;
    int depth;
    int bitsPerPixel;  // of the pixmap format of `depth`
    Visual* visual;
    Colormap colormap;
    Atom activeWindow;  // _NET_ACTIVE_WINDOW
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    bool hasSharedMemory;
    bool useSharedMemory;
    GC gc;  // for pixmaps of `depth`: fills, copies, text
    x11::TextFont font;
    // The segment frames are read into, kept between captures; frames
    // hold it too while they live.
    std::shared_ptr<x11::SharedSegment> keptSegment;
};

}  // namespace platform

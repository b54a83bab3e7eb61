#include "platform/x11/image_bitmap.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>

#include "platform/x11/error_trap.h"

namespace platform::x11 {

ImageBitmap::ImageBitmap(std::shared_ptr<Connection> connection, int width, int height)
    : connection_(std::move(connection)) {
    description_.bmType = 0;
    description_.bmWidth = width;
    description_.bmHeight = height;
    description_.bmWidthBytes = EvenRowBytes(width, connection_->bitsPerPixel);
    description_.bmPlanes = 1;
    description_.bmBitsPixel = static_cast<uint16_t>(connection_->bitsPerPixel);
    // An XImage carries no masks of its own: the visual has them.
    description_.redMask = connection_->redMask;
    description_.greenMask = connection_->greenMask;
    description_.blueMask = connection_->blueMask;
    if (!connection_->useSharedMemory) return;

    Display* display = connection_->display;
    XShmSegmentInfo unset{};
    image_ = XShmCreateImage(display, connection_->visual, static_cast<unsigned>(connection_->depth), ZPixmap,
                             nullptr, &unset, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_) {
        size_t bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(image_->height);
        segment_ = SharedSegment::Reuse(connection_->keptSegment, display, bytes);
    }
    if (segment_) {
        image_->data = segment_->info()->shmaddr;
        image_->obdata = reinterpret_cast<char*>(segment_->info());
        return;
    }
    // No segment (no shared memory with this server, or the system refuses
    // the size): XGetImage from now on.
    if (image_) XDestroyImage(image_);
    image_ = nullptr;
    connection_->useSharedMemory = false;
}

ImageBitmap::~ImageBitmap() {
    DropBand();
    if (image_) {
        if (segment_) image_->data = nullptr;  // the segment is not the image's to free
        XDestroyImage(image_);
    }
}

PixelRows ImageBitmap::Rows() const {
    if (!filled_) return PixelRows{};
    return PixelRows{reinterpret_cast<const uint8_t*>(image_->data), static_cast<size_t>(image_->bytes_per_line)};
}

bool ImageBitmap::ReadFrom(Drawable source, int x, int y) {
    DropBand();
    if (segment_) segment_->held = ClientArea{};
    Display* display = connection_->display;
    ErrorTrap trap(display);
    if (segment_) return XShmGetImage(display, source, image_, x, y, AllPlanes) && !trap.Failed();
    XImage* image = XGetImage(display, source, x, y, static_cast<unsigned>(description_.bmWidth),
                              static_cast<unsigned>(description_.bmHeight), AllPlanes, ZPixmap);
    if (trap.Failed() || !image) {
        if (image) XDestroyImage(image);
        return false;
    }
    if (image_) XDestroyImage(image_);
    image_ = image;
    return true;
}

bool ImageBitmap::ReadScreen(const ClientArea& area) {
    Display* display = connection_->display;
    Window root = connection_->root;
    int width = description_.bmWidth, height = description_.bmHeight;
    int rootWidth = 0, rootHeight = 0;
    if (!connection_->RootSize(&rootWidth, &rootHeight)) return false;
    if (area.x >= 0 && area.y >= 0 && area.x + width <= rootWidth && area.y + height <= rootHeight) {
        filled_ = ReadFrom(root, area.x, area.y);
        if (filled_ && segment_) segment_->held = area;
        return filled_;
    }
    // Reading past the root's edge is an error: the copy goes through a
    // pixmap cleared to black, which the copy leaves alone outside the root.
    GC gc = connection_->gc;
    ErrorTrap trap(display);
    Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  static_cast<unsigned>(connection_->depth));
    XSetForeground(display, gc, BlackPixel(display, connection_->screen));
    XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XCopyArea(display, root, pixmap, gc, area.x, area.y, static_cast<unsigned>(width),
              static_cast<unsigned>(height), 0, 0);
    filled_ = !trap.Failed() && ReadFrom(pixmap, 0, 0);
    XFreePixmap(display, pixmap);
    trap.Failed();
    return filled_;
}

bool ImageBitmap::ReadRows(const ClientArea& area, const std::vector<RowSpan>& rows) {
    const ClientArea held = segment_ ? segment_->held : ClientArea{};
    if (held.width == 0 || held.x != area.x || held.y != area.y || held.width != area.width ||
        held.height != area.height || area.width != description_.bmWidth || area.height != description_.bmHeight)
        return false;
    int rootWidth = 0, rootHeight = 0;
    if (!connection_->RootSize(&rootWidth, &rootHeight) || area.x < 0 || area.y < 0 ||
        area.x + area.width > rootWidth || area.y + area.height > rootHeight)
        return false;
    DropBand();
    segment_->held = ClientArea{};
    Display* display = connection_->display;
    ErrorTrap trap(display);
    for (const RowSpan& span : rows) {
        const int first = std::max(0, span.first);
        const int end = std::min(area.height, span.first + span.count);
        if (end <= first) continue;
        // The same segment, from the span's first row on: the server writes
        // at the offset of `data` in it.
        XImage part = *image_;
        part.height = end - first;
        part.data = image_->data + static_cast<size_t>(first) * static_cast<size_t>(image_->bytes_per_line);
        if (!XShmGetImage(display, connection_->root, &part, area.x, area.y + first, AllPlanes)) return false;
    }
    if (trap.Failed()) return false;
    filled_ = true;
    segment_->held = area;
    return true;
}

bool ImageBitmap::Blank() {
    Display* display = connection_->display;
    ErrorTrap trap(display);
    Pixmap pixmap = XCreatePixmap(display, connection_->root, static_cast<unsigned>(description_.bmWidth),
                                  static_cast<unsigned>(description_.bmHeight), static_cast<unsigned>(connection_->depth));
    XSetForeground(display, connection_->gc, BlackPixel(display, connection_->screen));
    XFillRectangle(display, pixmap, connection_->gc, 0, 0, static_cast<unsigned>(description_.bmWidth),
                   static_cast<unsigned>(description_.bmHeight));
    filled_ = !trap.Failed() && ReadFrom(pixmap, 0, 0);
    XFreePixmap(display, pixmap);
    trap.Failed();
    return filled_;
}

void ImageBitmap::DropBand() {
    if (band_) XFreePixmap(connection_->display, band_);
    band_ = 0;
}

Pixmap ImageBitmap::Band(int first, int rows) {
    if (band_ && bandFirst_ == first && bandRows_ == rows) return band_;
    DropBand();
    Display* display = connection_->display;
    unsigned width = static_cast<unsigned>(description_.bmWidth);
    band_ = XCreatePixmap(display, connection_->root, width, static_cast<unsigned>(rows),
                          static_cast<unsigned>(connection_->depth));
    bandFirst_ = first;
    bandRows_ = rows;
    if (segment_) {
        XShmPutImage(display, band_, connection_->gc, image_, 0, first, 0, 0, width, static_cast<unsigned>(rows), False);
    } else {
        XPutImage(display, band_, connection_->gc, image_, 0, first, 0, 0, width, static_cast<unsigned>(rows));
    }
    return band_;
}

void ImageBitmap::ReadBackBand() {
    Display* display = connection_->display;
    unsigned width = static_cast<unsigned>(description_.bmWidth), rows = static_cast<unsigned>(bandRows_);
    if (!segment_) {
        XGetSubImage(display, band_, 0, 0, width, rows, AllPlanes, ZPixmap, image_, 0, bandFirst_);
        return;
    }
    // An image of the band's rows in place in the segment: same width,
    // same bytes per row; the server writes at its offset in the segment.
    char* at = image_->data + static_cast<size_t>(bandFirst_) * static_cast<size_t>(image_->bytes_per_line);
    XImage* part = XShmCreateImage(display, connection_->visual, static_cast<unsigned>(connection_->depth), ZPixmap,
                                   at, segment_->info(), width, rows);
    if (!part) return;
    if (part->bytes_per_line == image_->bytes_per_line) XShmGetImage(display, band_, part, 0, 0, AllPlanes);
    part->data = nullptr;
    XDestroyImage(part);
}

void ImageBitmap::DrawText(int x, int y, const std::string& text) {
    if (!filled_ || text.empty()) return;
    const TextFont& font = connection_->font;
    int top = 0, bottom = 0;
    font.Reach(text, &top, &bottom);
    // Rows outside the frame are cut off, as the edge of a pixmap of the
    // frame's size would cut them.
    int first = std::max(0, y + top), end = std::min(description_.bmHeight, y + bottom);
    if (first >= end) return;
    Display* display = connection_->display;
    GC gc = connection_->gc;
    ErrorTrap trap(display);
    Pixmap band = Band(first, end - first);
    XSetForeground(display, gc, BlackPixel(display, connection_->screen));
    XSetBackground(display, gc, WhitePixel(display, connection_->screen));
    font.Draw(band, gc, x, y - first, text);
    ReadBackBand();
    if (trap.Failed()) DropBand();
}

}  // namespace platform::x11

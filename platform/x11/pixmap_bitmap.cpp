#include "platform/x11/pixmap_bitmap.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstring>

#include "platform/x11/error_trap.h"

namespace platform::x11 {

PixmapBitmap::PixmapBitmap(std::shared_ptr<Connection> connection, Pixmap pixmap, int width,
                           int height)
    : connection_(std::move(connection)), pixmap_(pixmap) {
    description_.bmType = 0;
    description_.bmWidth = width;
    description_.bmHeight = height;
    description_.bmWidthBytes = EvenRowBytes(width, connection_->bitsPerPixel);
    description_.bmPlanes = 1;
    description_.bmBitsPixel = static_cast<uint16_t>(connection_->bitsPerPixel);
    // An XImage read from a pixmap carries no masks: the visual has them.
    description_.redMask = connection_->redMask;
    description_.greenMask = connection_->greenMask;
    description_.blueMask = connection_->blueMask;
}

PixmapBitmap::~PixmapBitmap() {
    XFreePixmap(connection_->display, pixmap_);
    // Let the server drop the frame now, not at the next capture.
    XFlush(connection_->display);
}

XImage* PixmapBitmap::ReadShared() const {
    Display* display = connection_->display;
    SharedSegment& segment = connection_->sharedSegment;
    XImage* image = XShmCreateImage(display, connection_->visual, connection_->depth, ZPixmap,
                                    nullptr, segment.info(), description_.bmWidth,
                                    description_.bmHeight);
    if (!image) return nullptr;
    bool ok = segment.Ensure(static_cast<size_t>(image->bytes_per_line) * image->height);
    if (ok) {
        image->data = segment.info()->shmaddr;
        ErrorTrap trap(display);
        ok = XShmGetImage(display, pixmap_, image, 0, 0, AllPlanes) && !trap.Failed();
    }
    if (!ok) {
        image->data = nullptr;  // the segment is not the image's to free
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

XImage* PixmapBitmap::ReadPlain() const {
    ErrorTrap trap(connection_->display);
    XImage* image = XGetImage(connection_->display, pixmap_, 0, 0, description_.bmWidth,
                              description_.bmHeight, AllPlanes, ZPixmap);
    if (trap.Failed() && image) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

void PixmapBitmap::GetBitmapBits(uint8_t* buffer, size_t size) const {
    XImage* image = nullptr;
    bool shared = false;
    if (connection_->useSharedMemory) {
        image = ReadShared();
        shared = image != nullptr;
        // A server that cannot share memory with us (remote) will not start to.
        if (!shared) connection_->useSharedMemory = false;
    }
    if (!image) image = ReadPlain();
    if (!image) {
        std::memset(buffer, 0, size);
        return;
    }
    size_t rowBytes = static_cast<size_t>(description_.bmWidthBytes);
    size_t copyBytes = std::min(rowBytes, static_cast<size_t>(image->bytes_per_line));
    for (int y = 0; y < description_.bmHeight && size > 0; ++y) {
        size_t n = std::min(size, rowBytes);
        const char* row = image->data + static_cast<size_t>(y) * image->bytes_per_line;
        std::memcpy(buffer, row, std::min(n, copyBytes));
        if (n > copyBytes) std::memset(buffer + copyBytes, 0, n - copyBytes);
        buffer += n;
        size -= n;
    }
    if (size > 0) std::memset(buffer, 0, size);
    if (shared) image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace platform::x11

#pragma once
// A bitmap held by the X server as a pixmap of the screen's depth.
#include <X11/Xlib.h>

#include <memory>

#include "platform/bitmap.h"
#include "platform/x11/connection.h"

namespace platform::x11 {

class PixmapBitmap : public Bitmap {
public:
    using Connection = X11Screen::Connection;
    PixmapBitmap(std::shared_ptr<Connection> connection, Pixmap pixmap, int width, int height);
    ~PixmapBitmap() override;
    PixmapBitmap(const PixmapBitmap&) = delete;
    PixmapBitmap& operator=(const PixmapBitmap&) = delete;

    BitmapDescription Describe() const override { return description_; }
    // Rows top first, bmWidthBytes each (X pads them to 4 bytes; we repack).
    // On a failed read the buffer comes back zero.
    void GetBitmapBits(uint8_t* buffer, size_t size) const override;

    Pixmap pixmap() const { return pixmap_; }
    const Connection* connection() const { return connection_.get(); }

private:
    XImage* ReadShared() const;
    XImage* ReadPlain() const;

    std::shared_ptr<Connection> connection_;
    Pixmap pixmap_;
    BitmapDescription description_;
};

}  // namespace platform::x11

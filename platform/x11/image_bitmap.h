#pragma once
// A frame held by the client as the XImage the server read it into: in a
// shared-memory segment with MIT-SHM, XGetImage's own memory without.
// The writers read its rows where they lie.
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "pixels/bitmap.h"
#include "platform/screen.h"
#include "platform/x11/connection.h"

namespace platform::x11 {

class ImageBitmap : public Bitmap {
public:
    using Connection = X11Screen::Connection;
    // Takes a shared segment for the image when MIT-SHM is in use; without
    // one the image comes with the first read.
    ImageBitmap(std::shared_ptr<Connection> connection, int width, int height);
    ~ImageBitmap() override;
    ImageBitmap(const ImageBitmap&) = delete;
    ImageBitmap& operator=(const ImageBitmap&) = delete;

    BitmapDescription Describe() const override { return description_; }
    // No rows until ReadScreen succeeded.
    PixelRows Rows() const override;

    // Reads what the screen shows at `area`, which has the bitmap's size;
    // parts outside the screen come out black. False when the read failed.
    bool ReadScreen(const ClientArea& area);
    // Reads only `rows` of `area` when the memory holds the last copy of
    // that area, inside the root; false when it does not or a read failed.
    bool ReadRows(const ClientArea& area, const std::vector<RowSpan>& rows);
    // Rows of black without reading the screen; false when that failed.
    bool Blank();
    // Black on an opaque white box, drawn by the server: the rows the
    // text touches go to a pixmap of the frame's width and come back.
    void DrawText(int x, int y, const std::string& text);

    const Connection* connection() const { return connection_.get(); }

private:
    bool ReadFrom(Drawable source, int x, int y);
    // The band pixmap holding rows [first, first + rows) of the image, as
    // the image has them; made when missing or when other rows are asked.
    Pixmap Band(int first, int rows);
    void ReadBackBand();
    void DropBand();

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<SharedSegment> segment_;  // null on the plain path
    XImage* image_ = nullptr;                 // on the plain path only once read
    bool filled_ = false;
    Pixmap band_ = 0;
    int bandFirst_ = 0;
    int bandRows_ = 0;
    BitmapDescription description_;
};

}  // namespace platform::x11

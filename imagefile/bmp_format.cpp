#include "imagefile/bmp_format.h"

#include <cstring>
#include <limits>

#include "imagefile/frame_pixels.h"
#include "imagefile/le_put.h"

namespace imagefile {

namespace {

constexpr uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;

// 16-bit words that are not plain 5-5-5 (5-6-5 above all) need their masks
// in the file, or readers take them as 5-5-5 and the colours go wrong.
bool NeedsBitfields(const platform::BitmapDescription& d) {
    if (d.bmBitsPixel != 16) return false;
    if (d.redMask == 0 && d.greenMask == 0 && d.blueMask == 0) return false;
    return !(d.redMask == kRed555 && d.greenMask == kGreen555 && d.blueMask == kBlue555);
}

}  // namespace

BmpPlan PlanBmp(const platform::BitmapDescription& d, BmpLayout& layout) {
    layout = BmpLayout();
    int fileBytesPerPixel = d.bmBitsPixel == 32 ? 3 : BytesPerPixel(d.bmBitsPixel);
    layout.bitCount = static_cast<uint16_t>(8 * fileBytesPerPixel);
    if (NeedsBitfields(d)) {
        layout.compression = kBiBitfields;
        layout.masks[0] = d.redMask;
        layout.masks[1] = d.greenMask;
        layout.masks[2] = d.blueMask;
    }
    layout.colorTableEntries = d.bmBitsPixel <= 8 ? 1u << d.bmBitsPixel : 0;
    layout.headerBytes = static_cast<uint32_t>(
        kBmpFileHeaderSize + kBmpInfoHeaderSize + (layout.compression == kBiBitfields ? kBmpMaskBytes : 0));
    layout.offBits = layout.headerBytes + 4 * layout.colorTableEntries;

    // 64-bit arithmetic: a large frame must be refused, not wrapped.
    uint64_t width = d.bmWidth < 0 ? 0 : static_cast<uint64_t>(d.bmWidth);
    uint64_t height = d.bmHeight < 0 ? 0 : static_cast<uint64_t>(d.bmHeight);
    uint64_t pictureBytes = width * static_cast<uint64_t>(fileBytesPerPixel);
    uint64_t rowBytes = (pictureBytes + 3) / 4 * 4;
    uint64_t sizeImage = rowBytes * height;
    uint64_t fileSize = layout.offBits + sizeImage;
    if (fileSize > std::numeric_limits<uint32_t>::max()) return BmpPlan::kTooLarge;

    layout.rowPictureBytes = static_cast<uint32_t>(pictureBytes);
    layout.rowBytes = static_cast<uint32_t>(rowBytes);
    layout.sizeImage = static_cast<uint32_t>(sizeImage);
    layout.fileSize = static_cast<uint32_t>(fileSize);
    return BmpPlan::kOk;
}

size_t FillBmpHeaders(const BmpLayout& layout, const platform::BitmapDescription& d,
                      uint8_t (&out)[kBmpMaxHeaderSize]) {
    std::memset(out, 0, sizeof out);
    // File header.
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out + 2, layout.fileSize);  // bfSize
    // 6, 8: bfReserved1, bfReserved2 = 0
    PutLe32(out + 10, layout.offBits);  // bfOffBits
    // Info header.
    uint8_t* info = out + kBmpFileHeaderSize;
    PutLe32(info + 0, kBmpInfoHeaderSize);                      // biSize
    PutLe32(info + 4, static_cast<uint32_t>(d.bmWidth));        // biWidth
    PutLe32(info + 8, static_cast<uint32_t>(d.bmHeight));       // biHeight > 0: bottom-up
    PutLe16(info + 12, d.bmPlanes);                             // biPlanes
    PutLe16(info + 14, layout.bitCount);                        // biBitCount
    PutLe32(info + 16, layout.compression);                     // biCompression
    PutLe32(info + 20, layout.sizeImage);                       // biSizeImage
    // 24..39: biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant = 0
    if (layout.compression == kBiBitfields) {
        uint8_t* masks = info + kBmpInfoHeaderSize;
        for (int i = 0; i < 3; ++i) PutLe32(masks + 4 * i, layout.masks[i]);
    }
    return layout.headerBytes;
}

}  // namespace imagefile

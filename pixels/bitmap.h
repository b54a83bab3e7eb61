#pragma once
// A device-dependent bitmap and its description, as the capture hands them
// to the image writers. No display types appear here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// The fields of the classic BITMAP record, in its order, plus the channel
// masks of 16- and 32-bit pixels so that 5-6-5 is not read as 5-5-5.
struct BitmapDescription {
    int32_t bmType = 0;
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;
    int32_t bmWidthBytes = 0;  // always even: rows are padded to 16 bits
    uint16_t bmPlanes = 1;
    uint16_t bmBitsPixel = 0;
    uint32_t redMask = 0;  // 0 where the depth has no masks (8 bits, palette)
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};

// Bytes per row for a width and depth, padded to an even count.
int32_t EvenRowBytes(int32_t width, int bitsPerPixel);

struct PaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};
using Palette = PaletteEntry[256];

// Where a bitmap's rows lie: row y starts at data + y * stride. The stride
// may exceed bmWidthBytes (X pads rows to 4 bytes); only the first bmWidth
// pixels of a row are picture.
struct PixelRows {
    const uint8_t* data = nullptr;  // null: the bitmap holds no pixels yet
    size_t stride = 0;
    const uint8_t* Row(int32_t y) const { return data + static_cast<size_t>(y) * stride; }
};

// A backend hands over its frame as a description and either its rows in
// place (a plain buffer of its own, a shared-memory image, anything that
// stays put while the bitmap lives) or a copy of them on request. With
// rows in place the writers read the frame where it lies.
class Bitmap {
public:
    virtual ~Bitmap() = default;
    virtual BitmapDescription Describe() const = 0;
    // bmHeight rows of at least the picture bytes of bmWidth pixels; no
    // rows (the default) makes the writers copy them with GetBitmapBits.
    virtual PixelRows Rows() const { return PixelRows{}; }
    // The same rows for changing in place (covering hidden windows). They
    // are the bitmap's own memory; a backend whose rows must not be
    // written returns null.
    virtual uint8_t* WritableRows() { return const_cast<uint8_t*>(Rows().data); }
    // Copies up to `size` bytes of pixel data, rows top first, each
    // bmWidthBytes long, pixels in the display's own format. This one
    // copies Rows(): the bytes after a row's picture come out zero, as do
    // all when there are no rows.
    virtual void GetBitmapBits(uint8_t* buffer, size_t size) const;
};

// A bitmap held in memory: the fake screen draws into it and tests build
// frames with it.
class MemoryBitmap : public Bitmap {
public:
    // The bits are bmWidthBytes x bmHeight bytes; a shorter vector is
    // lengthened with zeros.
    explicit MemoryBitmap(const BitmapDescription& description);
    MemoryBitmap(const BitmapDescription& description, std::vector<uint8_t> bits);

    BitmapDescription Describe() const override { return description_; }
    PixelRows Rows() const override;

    std::vector<uint8_t>& bits() { return bits_; }
    const std::vector<uint8_t>& bits() const { return bits_; }

private:
    BitmapDescription description_;
    std::vector<uint8_t> bits_;
};

}  // namespace platform

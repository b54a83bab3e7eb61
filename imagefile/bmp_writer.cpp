#include "imagefile/bmp_writer.h"

#include <cstring>
#include <vector>

namespace imagefile {

namespace {

// Collects rows into large writes: a system call per row costs a third
// more CPU than the whole write, and the chunk is a small part of a frame.
class ChunkedWriter {
public:
    explicit ChunkedWriter(platform::OutputFile& file) : file_(file) { chunk_.reserve(kChunkBytes); }

    // Room for `size` bytes at the end of the chunk, zero-filled.
    uint8_t* Append(size_t size) {
        if (chunk_.size() + size > kChunkBytes) Flush();
        size_t at = chunk_.size();
        chunk_.resize(at + size);
        return chunk_.data() + at;
    }

    void Flush() {
        if (!chunk_.empty()) file_.Write(chunk_.data(), chunk_.size());
        chunk_.clear();
    }

private:
    static constexpr size_t kChunkBytes = 256 * 1024;
    platform::OutputFile& file_;
    std::vector<uint8_t> chunk_;
};

// Palette entries are red, green, blue, flags; the file wants blue first.
void AppendColorTable(ChunkedWriter& out, const platform::Palette& palette, uint32_t entries) {
    uint8_t* table = out.Append(4 * size_t{entries});
    for (uint32_t i = 0; i < entries; ++i) {
        table[4 * i + 0] = palette[i].peBlue;
        table[4 * i + 1] = palette[i].peGreen;
        table[4 * i + 2] = palette[i].peRed;
        table[4 * i + 3] = palette[i].peFlags;
    }
}

// Blue, green, red, unused -> blue, green, red.
void DropFourthBytes(uint8_t* to, const uint8_t* from, int32_t width) {
    for (int32_t x = 0; x < width; ++x, to += 3, from += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
}

}  // namespace

void WriteBmpContents(platform::OutputFile& file, const BmpLayout& layout,
                      const platform::BitmapDescription& d, const FrameRows& rows,
                      const platform::Palette& palette) {
    ChunkedWriter out(file);
    uint8_t headers[kBmpMaxHeaderSize];
    size_t headerBytes = FillBmpHeaders(layout, d, headers);
    std::memcpy(out.Append(headerBytes), headers, headerBytes);
    if (layout.colorTableEntries) AppendColorTable(out, palette, layout.colorTableEntries);

    // Bottom row first, read where the frame holds it; the padding after
    // the picture bytes stays zero.
    for (int32_t y = d.bmHeight - 1; y >= 0; --y) {
        const uint8_t* source = rows.Row(y);
        uint8_t* row = out.Append(layout.rowBytes);
        if (d.bmBitsPixel == 32)
            DropFourthBytes(row, source, d.bmWidth);
        else
            std::memcpy(row, source, layout.rowPictureBytes);
    }
    out.Flush();
}

}  // namespace imagefile

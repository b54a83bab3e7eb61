#include "imagefile/bmp_writer.h"

#include <cstring>
#include <vector>

namespace imagefile {

namespace {

// Palette entries are red, green, blue, flags; the file wants blue first.
void FillColorTable(uint8_t* table, const platform::Palette& palette, uint32_t entries) {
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
    // Headers and colour table in one write.
    uint8_t headers[kBmpMaxHeaderSize];
    uint8_t start[kBmpMaxHeaderSize + 4 * 256];
    size_t startBytes = FillBmpHeaders(layout, d, headers);
    std::memcpy(start, headers, startBytes);
    FillColorTable(start + startBytes, palette, layout.colorTableEntries);
    startBytes += 4 * size_t{layout.colorTableEntries};
    file.Write(start, startBytes);

    // Bottom row first. A row that is already as the file wants it goes
    // straight from the frame; the row buffer's padding stays zero.
    bool asIs = d.bmBitsPixel != 32 && layout.rowBytes == layout.rowPictureBytes;
    std::vector<uint8_t> row(asIs ? 0 : layout.rowBytes);
    for (int32_t y = d.bmHeight - 1; y >= 0; --y) {
        const uint8_t* source = rows.Row(y);
        if (asIs) {
            file.Write(source, layout.rowBytes);
            continue;
        }
        if (d.bmBitsPixel == 32)
            DropFourthBytes(row.data(), source, d.bmWidth);
        else
            std::memcpy(row.data(), source, layout.rowPictureBytes);
        file.Write(row.data(), row.size());
    }
}

}  // namespace imagefile

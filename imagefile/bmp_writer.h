#pragma once
// Writes a frame's BMP file: headers, colour table, rows bottom-up.
#include <cstdint>

#include "imagefile/bmp_format.h"
#include "platform/bitmap.h"
#include "platform/output_file.h"

namespace imagefile {

// `pixels` is the frame's buffer (bmWidthBytes x bmHeight, rows top first).
// Throws platform::FileException when a write fails; does not close `file`.
void WriteBmpContents(platform::OutputFile& file, const BmpLayout& layout,
                      const platform::BitmapDescription& description, const uint8_t* pixels,
                      const platform::Palette& palette);

}  // namespace imagefile

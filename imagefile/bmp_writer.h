#pragma once
// Writes a frame's BMP file: headers, colour table, rows bottom-up.
#include <cstdint>

#include "imagefile/bmp_format.h"
#include "imagefile/frame_pixels.h"
#include "pixels/bitmap.h"
#include "files/output_file.h"

namespace imagefile {

// Rows are read from where the frame holds them into a chunk of a few
// rows, reduced to 3 bytes a pixel and padded there, and written by chunks.
// Throws platform::FileException when a write fails; does not close `file`.
void WriteBmpContents(platform::OutputFile& file, const BmpLayout& layout,
                      const platform::BitmapDescription& description, const FrameRows& rows,
                      const platform::Palette& palette);

}  // namespace imagefile

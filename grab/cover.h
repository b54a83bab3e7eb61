#pragma once
// Painting what must not show: the paused colour over areas of a captured
// bitmap, in whatever pixel format the screen has.
#include <cstdint>
#include <vector>

#include "pixels/bitmap.h"
#include "platform/screen.h"

namespace grab {

// The paused frame's colour: dark, plain, in no picture by chance.
constexpr uint8_t kPausedRed = 0x1c, kPausedGreen = 0x24, kPausedBlue = 0x30;

// The pixel value of an RGB colour in the bitmap's format (the palette's
// nearest entry at 8 bits); false for a format without one.
bool PixelValue(const platform::BitmapDescription& d, const platform::Palette& palette, uint8_t red,
                uint8_t green, uint8_t blue, uint32_t* value);
// Paints `areas` (in screen coordinates) with the paused colour on the rows
// of a bitmap holding what the screen showed at `captured`. False when the
// bitmap has no writable rows or a format without that colour: then the
// picture must not be published.
bool CoverAreas(platform::Bitmap& bitmap, const platform::Palette& palette, const platform::ClientArea& captured,
                const std::vector<platform::ClientArea>& areas);

}  // namespace grab

#pragma once
// What watching needs of a picture, read from its rows after the capture
// and before the caption and the date stamp are drawn on it: whether it is
// one colour, and a fingerprint that tells a changed picture from the same.
// Both come from one pass over the rows the capture already holds; no
// second copy of the picture is made.
#include <cstdint>

#include "pixels/bitmap.h"

namespace grab {

struct LookRequest {
    bool blank = false;        // is it one colour?
    bool fingerprint = false;  // ... and its fingerprint
    bool Any() const { return blank || fingerprint; }
};

struct FrameLook {
    bool blankLooked = false;        // `blank` holds an answer
    bool blank = false;
    bool fingerprinted = false;      // `fingerprint` holds one
    uint64_t fingerprint = 0;
};

// One colour: at least 995 of every 1000 pixels within kBlankLevels of it
// in each of red, green and blue.
constexpr int kBlankLevels = 8;
constexpr int kBlankPerMille = 995;

// Looks at the picture in `bitmap` (8, 16, 24 or 32 bits a pixel); the
// palette is that of an 8-bit one.
FrameLook LookAt(const platform::Bitmap& bitmap, const platform::Palette& palette, const LookRequest& request);

}  // namespace grab

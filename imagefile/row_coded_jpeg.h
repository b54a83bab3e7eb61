#pragma once
// A JPEG coded with a restart marker after every MCU row. With the standard
// Huffman tables each row's entropy-coded segment then depends on that row's
// pixels alone (the DC predictions restart and the coder is flushed at each
// marker), so a file can be put together from rows coded at different times.
#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/jpeg_writer.h"

namespace imagefile {

// Rows of pixels one MCU row spans with the sampling the writer uses (2x2
// luma, 1x1 chroma).
constexpr int32_t kMcuRowPixels = 16;

inline int32_t McuRowCount(int32_t height) { return (height + kMcuRowPixels - 1) / kMcuRowPixels; }

struct RowCodedJpeg {
    std::string header;             // SOI up to and including the SOS segment
    std::vector<std::string> rows;  // each MCU row's entropy-coded bytes, markers left out
};

// Splits a baseline file with one scan and a restart marker after every MCU
// row; false when the bytes are not such a file.
bool SplitRowCodedJpeg(const std::string& file, RowCodedJpeg* out);

// The file again: the rows with RST0..RST7 in turn between them, then EOI.
std::string JoinRowCodedJpeg(const RowCodedJpeg& jpeg);

// Codes rows [first, first + count) of `rows` as a picture of their own, as
// `cjpeg -quality Q -restart 1` would code those pixels: default tables
// scaled by `quality`, a restart marker after every MCU row. False with the
// library's message in `error`.
bool EncodeRowCoded(const JpegRows& rows, int quality, int32_t first, int32_t count, std::string* out,
                    std::string* error);

}  // namespace imagefile

#pragma once
// The decoding steps the JPEG tests share: the image as packed RGB rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace jpegtest {

// After jpeg_read_header: decompresses the whole image into `rgb`, three
// bytes a pixel, rows top first. Errors go to the caller's error manager.
inline void ReadRgbRows(jpeg_decompress_struct* cinfo, std::vector<uint8_t>* rgb) {
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    const size_t stride = size_t(cinfo->output_width) * 3;
    rgb->resize(stride * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = rgb->data() + size_t(cinfo->output_scanline) * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
}

}  // namespace jpegtest

#pragma once
// JPEG files made and checked in memory with libjpeg, for the upload tests.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <vector>

namespace publishtest {

// A picture of noise seeded by `seed`, so copies differ in bytes and size.
inline std::string NoiseJpeg(int width, int height, unsigned seed) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    unsigned state = seed * 2654435761u + 1;
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); ++i) {
            state = state * 1103515245u + 12345u;
            row[i] = static_cast<unsigned char>((state >> 16) & 0x3f) + static_cast<unsigned char>(i % 192);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

namespace detail {
struct DecodeError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool warned;
};
inline void ExitDecode(j_common_ptr c) { longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1); }
inline void WarnDecode(j_common_ptr c, int level) {
    if (level < 0) reinterpret_cast<DecodeError*>(c->err)->warned = true;
}
}  // namespace detail

// True when libjpeg decodes every row without error or warning (a cut
// file gives "premature end of data").
inline bool DecodesWhole(const std::string& bytes) {
    jpeg_decompress_struct d{};
    detail::DecodeError err{};
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = detail::ExitDecode;
    err.mgr.emit_message = detail::WarnDecode;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<unsigned char> row(static_cast<size_t>(d.output_width) * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return !err.warned;
}

}  // namespace publishtest

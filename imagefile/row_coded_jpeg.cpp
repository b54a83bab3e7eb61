#include "imagefile/row_coded_jpeg.h"

#include <cstdlib>
#include <cstring>

#include "imagefile/jpeg_library.h"

namespace imagefile {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kRst0 = 0xD0;

// The length of the header: SOI and every marker segment up to and
// including SOS; 0 when the bytes do not start a JPEG that way.
size_t HeaderLength(const std::string& file) {
    const auto* b = reinterpret_cast<const uint8_t*>(file.data());
    const size_t size = file.size();
    if (size < 4 || b[0] != kMarker || b[1] != kSoi) return 0;
    size_t at = 2;
    while (at + 4 <= size) {
        if (b[at] != kMarker) return 0;
        uint8_t type = b[at + 1];
        size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > size) return 0;
        at += 2 + length;
        if (type == kSos) return at;
    }
    return 0;
}

// The functions that call setjmp keep nothing with a destructor in their
// frames; the jump only unwinds library frames.

bool CreateCompressor(jpeg_compress_struct* cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(cinfo);
    return true;
}

bool CompressToMemory(jpeg_compress_struct* cinfo, JpegErrors* errors, const JpegRows& rows, int quality,
                      int32_t first, int32_t count, unsigned char** buffer, unsigned long* size) {
    if (setjmp(errors->jump)) return false;
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = static_cast<JDIMENSION>(rows.width);
    cinfo->image_height = static_cast<JDIMENSION>(count);
    SetInputLayout(cinfo, rows.layout);
    jpeg_set_defaults(cinfo);
    // As the reference encoder does: no forced baseline, so the lowest
    // qualities keep their 16-bit tables.
    jpeg_set_quality(cinfo, quality, FALSE);
    cinfo->restart_in_rows = 1;
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.row(first + static_cast<int32_t>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

bool SplitRowCodedJpeg(const std::string& file, RowCodedJpeg* out) {
    size_t header = HeaderLength(file);
    if (header == 0) return false;
    out->header.assign(file, 0, header);
    out->rows.clear();
    const char* data = file.data();
    const size_t size = file.size();
    size_t segmentStart = header;
    size_t at = header;
    uint8_t expected = kRst0;
    while (true) {
        const void* found = std::memchr(data + at, kMarker, size - at);
        if (!found) return false;  // no EOI
        at = static_cast<size_t>(static_cast<const char*>(found) - data);
        if (at + 1 >= size) return false;
        uint8_t next = static_cast<uint8_t>(data[at + 1]);
        if (next == 0) {  // a stuffed data byte
            at += 2;
            continue;
        }
        if (next != kEoi && next != expected) return false;
        out->rows.emplace_back(data + segmentStart, at - segmentStart);
        at += 2;
        segmentStart = at;
        if (next == kEoi) return at == size;
        expected = static_cast<uint8_t>(kRst0 + (expected - kRst0 + 1) % 8);
    }
}

std::string JoinRowCodedJpeg(const RowCodedJpeg& jpeg) {
    size_t size = jpeg.header.size() + 2;
    for (const std::string& row : jpeg.rows) size += row.size() + 2;
    std::string file;
    file.reserve(size);
    file += jpeg.header;
    for (size_t i = 0; i < jpeg.rows.size(); ++i) {
        if (i > 0) {
            file += static_cast<char>(kMarker);
            file += static_cast<char>(kRst0 + (i - 1) % 8);
        }
        file += jpeg.rows[i];
    }
    file += static_cast<char>(kMarker);
    file += static_cast<char>(kEoi);
    return file;
}

bool EncodeRowCoded(const JpegRows& rows, int quality, int32_t first, int32_t count, std::string* out,
                    std::string* error) {
    JpegErrors errors;
    jpeg_compress_struct cinfo;
    UseJumpingErrors(&cinfo, &errors);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool done = CreateCompressor(&cinfo, &errors) &&
                CompressToMemory(&cinfo, &errors, rows, quality, first, count, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    if (done) out->assign(reinterpret_cast<const char*>(buffer), size);
    else *error = errors.message;
    std::free(buffer);
    return done;
}

}  // namespace imagefile

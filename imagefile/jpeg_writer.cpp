#include "imagefile/jpeg_writer.h"

#include <cerrno>
#include <cstring>

#include "imagefile/jpeg_library.h"

#include <vector>

#include "imagefile/messages.h"
#include "files/output_file.h"

static_assert(JPEG_LIB_VERSION == 62, "the writer is built for the libjpeg 6b interface");
#ifndef JCS_EXTENSIONS
#error "frames are compressed in their own pixel layout: libjpeg-turbo's extended colour spaces are needed"
#endif

namespace imagefile {

namespace {

// The functions that call setjmp are plain C in spirit: nothing in their
// frames has a destructor, and the jump only unwinds library frames.

bool CreateCompressor(jpeg_compress_struct* cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(cinfo);
    return true;
}

bool Compress(jpeg_compress_struct* cinfo, JpegErrors* errors, FILE* out, const JpegRows& rows, int quality) {
    if (setjmp(errors->jump)) return false;
    jpeg_stdio_dest(cinfo, out);
    cinfo->image_width = static_cast<JDIMENSION>(rows.width);
    cinfo->image_height = static_cast<JDIMENSION>(rows.height);
    SetInputLayout(cinfo, rows.layout);
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.row(static_cast<int32_t>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Opens, compresses and closes the file; the message of a failure ends up
// in `failure` and its cause in `cause`. The temporary file is gone when this returns.
int CompressToFile(jpeg_compress_struct* cinfo, JpegErrors* errors, const std::string& imagePath,
                   int quality, const JpegRows& rows, ImageWriteHost& host, std::string* failure,
                   std::string* cause) {
    // Declared first: the stream must be closed before its buffer goes.
    // Larger blocks: a 4K frame's file is a megabyte or more, and stdio's
    // default block size costs a system call every 4 kB.
    std::vector<char> streamBuffer(64 * 1024);
    platform::OutputFile file;
    FILE* out = file.Open(imagePath) ? file.Stream() : nullptr;
    if (out) setvbuf(out, streamBuffer.data(), _IOFBF, streamBuffer.size());
    if (!out) {
        int error = errno;
        host.StopGrabbing();
        host.WriteFailed(imagePath, std::strerror(error));
        host.ShowMessage(OpenFailedMessage(imagePath));
        return kJpegNotOpened;
    }
    if (!Compress(cinfo, errors, out, rows, quality)) {
        *failure = errors->message;
        *cause = errors->systemError ? std::strerror(errors->systemError) : errors->message;
        return kJpegFailed;
    }
    try {
        file.Close();  // flushed and closed, or the previous image stays
    } catch (const platform::FileException& e) {
        *failure = e.what();
        *cause = std::strerror(e.error());
        return kJpegFailed;
    }
    return kJpegWritten;
}

}  // namespace

bool DirectJpegLayout(const platform::BitmapDescription& d, JpegLayout* layout) {
    if (d.bmBitsPixel != 24 && d.bmBitsPixel != 32) return false;
    // Without masks the pixels are blue, green, red by definition.
    bool masks = d.redMask || d.greenMask || d.blueMask;
    if (masks && !(d.redMask == 0xFF0000 && d.greenMask == 0x00FF00 && d.blueMask == 0x0000FF)) return false;
    *layout = d.bmBitsPixel == 32 ? JpegLayout::kBgrx : JpegLayout::kBgr;
    return true;
}

int WriteJpegFile(const std::string& imagePath, int quality, const RgbImage& image, ImageWriteHost& host) {
    JpegRows rows;
    rows.width = image.width;
    rows.height = image.height;
    rows.layout = JpegLayout::kRgb;
    const size_t stride = 3 * static_cast<size_t>(image.width > 0 ? image.width : 0);
    rows.row = [&](int32_t y) { return image.pixels.data() + static_cast<size_t>(y) * stride; };
    return WriteJpegFile(imagePath, quality, rows, host);
}

int WriteJpegFile(const std::string& imagePath, int quality, const JpegRows& rows, ImageWriteHost& host) {
    JpegErrors errors;
    jpeg_compress_struct cinfo;
    UseJumpingErrors(&cinfo, &errors);

    int result = kJpegFailed;
    std::string failure, cause;
    if (CreateCompressor(&cinfo, &errors))
        result = CompressToFile(&cinfo, &errors, imagePath, quality, rows, host, &failure, &cause);
    else
        failure = cause = errors.message;
    jpeg_destroy_compress(&cinfo);
    // Shown once the file is closed, so no temporary file waits on the box.
    if (result == kJpegFailed) {
        host.WriteFailed(imagePath, cause);
        host.ShowMessage(failure);
    }
    return result;
}

}  // namespace imagefile

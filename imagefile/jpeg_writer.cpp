#include "imagefile/jpeg_writer.h"

// jpeglib.h needs FILE and size_t first.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "imagefile/messages.h"
#include "platform/output_file.h"

static_assert(JPEG_LIB_VERSION == 62, "the writer is built for the libjpeg 6b interface");

namespace imagefile {

namespace {

// The standard error manager, except that a fatal error returns to the
// writer instead of ending the process.
struct JpegErrors {
    jpeg_error_mgr standard;  // first: the library only sees this part
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int systemError;  // errno of a failed write to the file, else 0
};

void JumpBackOnError(j_common_ptr cinfo) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // The library's words for a write error only guess at the cause.
    errors->systemError = cinfo->err->msg_code == JERR_FILE_WRITE ? errno : 0;
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// The functions that call setjmp are plain C in spirit: nothing in their
// frames has a destructor, and the jump only unwinds library frames.

bool CreateCompressor(jpeg_compress_struct* cinfo, JpegErrors* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(cinfo);
    return true;
}

bool Compress(jpeg_compress_struct* cinfo, JpegErrors* errors, FILE* out, const uint8_t* rgb,
              JDIMENSION width, JDIMENSION height, int quality) {
    if (setjmp(errors->jump)) return false;
    jpeg_stdio_dest(cinfo, out);
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const size_t stride = 3 * size_t{width};
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo->next_scanline * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Opens, compresses and closes the file; the message of a failure ends up
// in `failure` and its cause in `cause`. The temporary file is gone when this returns.
int CompressToFile(jpeg_compress_struct* cinfo, JpegErrors* errors, const std::string& imagePath,
                   int quality, const RgbImage& image, ImageWriteHost& host, std::string* failure,
                   std::string* cause) {
    platform::OutputFile file;
    FILE* out = file.Open(imagePath) ? file.Stream() : nullptr;
    if (!out) {
        int error = errno;
        host.StopGrabbing();
        host.WriteFailed(imagePath, std::strerror(error));
        host.ShowMessage(OpenFailedMessage(imagePath));
        return kJpegNotOpened;
    }
    if (!Compress(cinfo, errors, out, image.pixels.data(), static_cast<JDIMENSION>(image.width),
                  static_cast<JDIMENSION>(image.height), quality)) {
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

int WriteJpegFile(const std::string& imagePath, int quality, const RgbImage& image,
                  ImageWriteHost& host) {
    JpegErrors errors;
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JumpBackOnError;
    errors.systemError = 0;

    int result = kJpegFailed;
    std::string failure, cause;
    if (CreateCompressor(&cinfo, &errors))
        result = CompressToFile(&cinfo, &errors, imagePath, quality, image, host, &failure, &cause);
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

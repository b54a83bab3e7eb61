#include "imagefile/jpeg_library.h"

#include <cerrno>

#include <jerror.h>

namespace imagefile {

namespace {

void JumpBackOnError(j_common_ptr cinfo) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // The library's words for a write error only guess at the cause.
    errors->systemError = cinfo->err->msg_code == JERR_FILE_WRITE ? errno : 0;
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

}  // namespace

void UseJumpingErrors(jpeg_compress_struct* cinfo, JpegErrors* errors) {
    cinfo->err = jpeg_std_error(&errors->standard);
    errors->standard.error_exit = JumpBackOnError;
    errors->systemError = 0;
    errors->message[0] = '\0';
}

void SetInputLayout(jpeg_compress_struct* cinfo, JpegLayout layout) {
    switch (layout) {
    case JpegLayout::kRgb:
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
        break;
    case JpegLayout::kBgr:
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_EXT_BGR;
        break;
    case JpegLayout::kBgrx:
        cinfo->input_components = 4;
        cinfo->in_color_space = JCS_EXT_BGRX;
        break;
    }
}

}  // namespace imagefile

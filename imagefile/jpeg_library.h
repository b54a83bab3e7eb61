#pragma once
// What the JPEG coders share of libjpeg: an error manager that returns to
// the coder instead of ending the process, and the input layouts.
// jpeglib.h needs FILE and size_t first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "imagefile/jpeg_writer.h"

namespace imagefile {

struct JpegErrors {
    jpeg_error_mgr standard;  // first: the library only sees this part
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int systemError;  // errno of a failed write to the file, else 0
};

// Points `cinfo` at `errors`, whose error_exit long-jumps to errors->jump.
void UseJumpingErrors(jpeg_compress_struct* cinfo, JpegErrors* errors);

void SetInputLayout(jpeg_compress_struct* cinfo, JpegLayout layout);

}  // namespace imagefile

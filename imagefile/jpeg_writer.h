#pragma once
// Compresses an RgbImage into a baseline JPEG file with libjpeg.
#include <string>

#include "imagefile/image_writer.h"
#include "imagefile/rgb_convert.h"

namespace imagefile {

constexpr int kJpegWritten = 0;
constexpr int kJpegNotOpened = 1;  // grabbing stopped, the user told
constexpr int kJpegFailed = 2;     // the library's or the file's error shown; grabbing goes on

// The file appears under `imagePath` only when it was written completely;
// on any failure the previous file stays.
int WriteJpegFile(const std::string& imagePath, int quality, const RgbImage& image,
                  ImageWriteHost& host);

}  // namespace imagefile

#include "imagefile/image_writer.h"

#include <vector>

#include "imagefile/bmp_format.h"
#include "imagefile/bmp_writer.h"
#include "imagefile/frame_pixels.h"
#include "imagefile/jpeg_writer.h"
#include "imagefile/messages.h"
#include "imagefile/rgb_convert.h"
#include "platform/output_file.h"

namespace imagefile {

namespace {

// A close that fails leaves the previous file; its error is the message.
bool CloseOrReport(platform::OutputFile& file, ImageWriteHost& host) {
    try {
        file.Close();
        return true;
    } catch (const platform::FileException& e) {
        host.ShowMessage(e.what());
        return false;
    }
}

int WriteBmpImage(const std::string& imagePath, const platform::BitmapDescription& d,
                  const platform::Bitmap& bitmap, const platform::Palette& palette, ImageWriteHost& host) {
    // Opened before anything else: an unwritable path stops grabbing
    // whatever the frame holds.
    platform::OutputFile file;
    if (!file.Open(imagePath)) {
        host.StopGrabbing();
        host.ShowMessage(OpenFailedMessage(imagePath));
        return 0;
    }
    if (!IsSupportedDepth(d.bmBitsPixel)) {
        host.ShowMessage(kDepthMessage);
        return CloseOrReport(file, host) ? 1 : 0;  // leaves an empty file
    }
    if (!RowsFitBuffer(d)) {
        host.ShowMessage(kBadFrameMessage);
        return 0;
    }
    // Refused before the pixel buffer is allocated.
    BmpLayout layout;
    if (PlanBmp(d, layout) != BmpPlan::kOk) {
        host.ShowMessage(kBmpTooLargeMessage);
        return 0;
    }
    std::vector<uint8_t> pixels = ReadPixels(bitmap, d);
    try {
        WriteBmpContents(file, layout, d, pixels.data(), palette);
    } catch (const platform::FileException& e) {
        host.ShowMessage(e.what());
        return 0;
    }
    return CloseOrReport(file, host) ? 1 : 0;
}

int WriteJpegImage(const std::string& imagePath, const platform::BitmapDescription& d,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, ImageWriteHost& host) {
    if (!IsSupportedDepth(d.bmBitsPixel)) {
        host.ShowMessage(kDepthMessage);
        return 1;
    }
    if (!RowsFitBuffer(d)) {
        host.ShowMessage(kBadFrameMessage);
        return 0;
    }
    RgbImage rgb;
    {
        std::vector<uint8_t> pixels = ReadPixels(bitmap, d);
        ConvertToRgb(d, pixels.data(), palette, rgb);
    }  // the pixel buffer goes before compression: one copy less at the peak
    int quality = host.JpegQuality();
    return WriteJpegFile(imagePath, quality, rgb, host) == kJpegWritten ? 1 : 0;
}

}  // namespace

int WriteImageFile(const std::string& imagePath, const platform::BitmapDescription& description,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, int imageFormat,
                   ImageWriteHost& host) {
    if (imageFormat == kBmpFormat) return WriteBmpImage(imagePath, description, bitmap, palette, host);
    return WriteJpegImage(imagePath, description, bitmap, palette, host);
}

}  // namespace imagefile

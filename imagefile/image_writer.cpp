#include "imagefile/image_writer.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "imagefile/bmp_format.h"
#include "imagefile/bmp_writer.h"
#include "imagefile/changes_jpeg_file.h"
#include "imagefile/frame_pixels.h"
#include "imagefile/jpeg_writer.h"
#include "imagefile/messages.h"
#include "imagefile/rgb_convert.h"
#include "files/output_file.h"

namespace imagefile {

namespace {

// Writes the BMP file. Messages other than the open failure's are left in
// `messages`, to be shown once the file is closed or discarded, so no
// temporary file waits on an open message box.
int WriteBmpFile(const std::string& imagePath, const platform::BitmapDescription& d,
                 const platform::Bitmap& bitmap, const platform::Palette& palette, ImageWriteHost& host,
                 std::vector<std::string>* messages) {
    // Opened before anything else: an unwritable path stops grabbing
    // whatever the frame holds.
    platform::OutputFile file;
    if (!file.Open(imagePath)) {
        int error = errno;
        host.StopGrabbing();
        host.WriteFailed(imagePath, std::strerror(error));
        host.ShowMessage(OpenFailedMessage(imagePath));
        return 0;
    }
    try {
        if (!IsSupportedDepth(d.bmBitsPixel)) {
            host.WriteFailed(imagePath, kDepthCause);
            messages->push_back(kDepthMessage);
            file.Close();  // leaves an empty file
            return 1;
        }
        if (!RowsFitBuffer(d)) {
            host.WriteFailed(imagePath, kBadFrameCause);
            messages->push_back(kBadFrameMessage);
            return 0;
        }
        // Refused before the pixels are read.
        BmpLayout layout;
        if (PlanBmp(d, layout) != BmpPlan::kOk) {
            host.WriteFailed(imagePath, kBmpTooLargeCause);
            messages->push_back(kBmpTooLargeMessage);
            return 0;
        }
        FrameRows rows(bitmap, d);
        if (!rows.Fit()) {
            host.WriteFailed(imagePath, kBadFrameCause);
            messages->push_back(kBadFrameMessage);
            return 0;
        }
        WriteBmpContents(file, layout, d, rows, palette);
        file.Close();
        return 1;
    } catch (const platform::FileException& e) {
        host.WriteFailed(imagePath, std::strerror(e.error()));
        messages->push_back(e.what());
        return 0;
    }
}

int WriteBmpImage(const std::string& imagePath, const platform::BitmapDescription& d,
                  const platform::Bitmap& bitmap, const platform::Palette& palette, ImageWriteHost& host) {
    std::vector<std::string> messages;
    int result = WriteBmpFile(imagePath, d, bitmap, palette, host, &messages);
    for (const std::string& message : messages) host.ShowMessage(message);
    return result;
}

int WriteJpegImage(const std::string& imagePath, const platform::BitmapDescription& d,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, ImageWriteHost& host,
                   ChangesJpegInput* changes) {
    if (!IsSupportedDepth(d.bmBitsPixel)) {
        host.WriteFailed(imagePath, kDepthCause);
        host.ShowMessage(kDepthMessage);
        return 1;
    }
    if (!RowsFitBuffer(d)) {
        host.WriteFailed(imagePath, kBadFrameCause);
        host.ShowMessage(kBadFrameMessage);
        return 0;
    }
    FrameRows frameRows(bitmap, d);
    if (!frameRows.Fit()) {
        host.WriteFailed(imagePath, kBadFrameCause);
        host.ShowMessage(kBadFrameMessage);
        return 0;
    }
    JpegRows rows;
    rows.width = d.bmWidth;
    rows.height = d.bmHeight;
    // Straight from the frame where the library reads its layout; else
    // converted a row at a time, so no RGB copy of the frame is made.
    RgbRowConverter converter(d, palette);
    std::vector<uint8_t> rgbRow;
    if (DirectJpegLayout(d, &rows.layout)) {
        rows.row = [&](int32_t y) { return frameRows.Row(y); };
    } else {
        rows.layout = JpegLayout::kRgb;
        rgbRow.resize(3 * static_cast<size_t>(d.bmWidth));
        rows.row = [&](int32_t y) {
            converter.Convert(frameRows.Row(y), rgbRow.data());
            return static_cast<const uint8_t*>(rgbRow.data());
        };
    }
    int quality = host.JpegQuality();
    if (changes) return WriteChangesJpegFile(imagePath, quality, rows, *changes, host) == kJpegWritten ? 1 : 0;
    return WriteJpegFile(imagePath, quality, rows, host) == kJpegWritten ? 1 : 0;
}

}  // namespace

int WriteImageFile(const std::string& imagePath, const platform::BitmapDescription& description,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, int imageFormat,
                   ImageWriteHost& host) {
    return WriteImageFile(imagePath, description, bitmap, palette, imageFormat, host, nullptr);
}

int WriteImageFile(const std::string& imagePath, const platform::BitmapDescription& description,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, int imageFormat,
                   ImageWriteHost& host, ChangesJpegInput* changes) {
    // A huge frame must cost this cycle's image, not the program.
    try {
        if (imageFormat == kBmpFormat) return WriteBmpImage(imagePath, description, bitmap, palette, host);
        return WriteJpegImage(imagePath, description, bitmap, palette, host, changes);
    } catch (const std::bad_alloc&) {
        if (changes) changes->encoder->Reset();
        host.WriteFailed(imagePath, kOutOfMemoryCause);
        host.ShowMessage(kOutOfMemoryMessage);
        return 0;
    }
}

}  // namespace imagefile

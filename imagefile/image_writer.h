#pragma once
// Writes a captured frame as a BMP file, or converts it to RGB and writes it
// as a JPEG file.
#include <string>

#include "pixels/bitmap.h"

namespace imagefile {

// What the writer needs of the control panel.
class ImageWriteHost {
public:
    virtual ~ImageWriteHost() = default;
    virtual void StopGrabbing() = 0;                        // the Start/Stop operation
    virtual void ShowMessage(const std::string& text) = 0;  // OK button, no icon
    virtual int JpegQuality() = 0;                          // the slider, read right before the write
    // Why this write failed, in the system's or the library's words; told
    // before the write's messages are shown.
    virtual void WriteFailed(const std::string& imagePath, const std::string& cause) {
        (void)imagePath;
        (void)cause;
    }
};

constexpr int kBmpFormat = 1;

// 1: the cycle goes on (written, or an unsupported depth reported);
// 0: not written, the cause already shown.
int WriteImageFile(const std::string& imagePath, const platform::BitmapDescription& description,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, int imageFormat,
                   ImageWriteHost& host);

struct ChangesJpegInput;
// The same, a JPEG coded through `changes` when that is given: a restart
// marker at every row, only the rows that changed coded anew.
int WriteImageFile(const std::string& imagePath, const platform::BitmapDescription& description,
                   const platform::Bitmap& bitmap, const platform::Palette& palette, int imageFormat,
                   ImageWriteHost& host, ChangesJpegInput* changes);

}  // namespace imagefile

#include "imagefile/image_writer.h"

namespace imagefile {

// Placeholder until the BMP and JPEG writers land.
int WriteImageFile(const std::string&, const platform::BitmapDescription&, const platform::Bitmap&,
                   const platform::Palette&, int, ImageWriteHost&) {
    return 1;
}

}  // namespace imagefile

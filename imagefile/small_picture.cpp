#include "imagefile/small_picture.h"

#include <algorithm>
#include <vector>

#include "imagefile/frame_pixels.h"
#include "imagefile/jpeg_writer.h"
#include "imagefile/rgb_convert.h"

namespace imagefile {

namespace {

// Takes the writer's words instead of showing them.
class QuietHost : public ImageWriteHost {
public:
    explicit QuietHost(int quality) : quality_(quality) {}
    void StopGrabbing() override {}
    void ShowMessage(const std::string& text) override {
        if (failure.empty()) failure = text;
    }
    int JpegQuality() override { return quality_; }
    void WriteFailed(const std::string&, const std::string& cause) override { failure = cause; }
    std::string failure;

private:
    int quality_;
};

}  // namespace

std::string SmallPictureName(const std::string& imageName) {
    size_t dot = imageName.rfind('.');
    return imageName.substr(0, dot) + "-small.jpg";
}

bool WriteSmallPicture(const std::string& path, const platform::BitmapDescription& d, const platform::Bitmap& bitmap,
                       const platform::Palette& palette, int maxWidth, int quality, std::string* failure) {
    if (d.bmWidth <= 0 || d.bmHeight <= 0 || !IsSupportedDepth(d.bmBitsPixel) || !RowsFitBuffer(d)) {
        *failure = "the frame cannot be read";
        return false;
    }
    FrameRows frame(bitmap, d);
    if (!frame.Fit()) {
        *failure = "the frame cannot be read";
        return false;
    }
    RgbImage small;
    small.width = std::min(maxWidth, d.bmWidth);
    small.height = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(d.bmHeight) * small.width / d.bmWidth));
    const size_t cells = static_cast<size_t>(small.width) * static_cast<size_t>(small.height);
    std::vector<uint32_t> sums(3 * cells, 0), counts(cells, 0);
    // Which small column each frame column adds to.
    std::vector<int32_t> column(static_cast<size_t>(d.bmWidth));
    for (int32_t x = 0; x < d.bmWidth; ++x)
        column[static_cast<size_t>(x)] = static_cast<int32_t>(static_cast<int64_t>(x) * small.width / d.bmWidth);
    RgbRowConverter converter(d, palette);
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(d.bmWidth));
    for (int32_t y = 0; y < d.bmHeight; ++y) {
        converter.Convert(frame.Row(y), rgb.data());
        const size_t row = static_cast<size_t>(static_cast<int64_t>(y) * small.height / d.bmHeight) *
                           static_cast<size_t>(small.width);
        for (int32_t x = 0; x < d.bmWidth; ++x) {
            const size_t cell = row + static_cast<size_t>(column[static_cast<size_t>(x)]);
            for (int c = 0; c < 3; ++c) sums[3 * cell + c] += rgb[3 * static_cast<size_t>(x) + c];
            ++counts[cell];
        }
    }
    small.pixels.resize(3 * cells);
    for (size_t i = 0; i < cells; ++i)
        for (int c = 0; c < 3; ++c)
            small.pixels[3 * i + c] = static_cast<uint8_t>((sums[3 * i + c] + counts[i] / 2) / std::max(1u, counts[i]));
    QuietHost host(quality);
    if (WriteJpegFile(path, quality, small, host) == kJpegWritten) return true;
    *failure = host.failure.empty() ? "the small picture was not written" : host.failure;
    return false;
}

}  // namespace imagefile

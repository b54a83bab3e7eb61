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

// Samples per small pixel across and down: text lines are mostly wide, so
// fewer rows than columns; each row read costs a whole row of memory.
constexpr int kSamples = 4;
constexpr int kSampleRows = 2;

// The frame's columns (or rows) that one small column (or row) averages.
struct Samples {
    int32_t at[kSamples] = {};
    int count = 0;
};

// For each of `small` parts of `length`: up to kSamples places spread over
// the part, each in the middle of its share of it.
std::vector<Samples> SpreadSamples(int32_t length, int32_t small, int most = kSamples) {
    std::vector<Samples> parts(static_cast<size_t>(small));
    for (int32_t i = 0; i < small; ++i) {
        const int64_t first = static_cast<int64_t>(i) * length / small;
        const int64_t end = std::max<int64_t>(first + 1, static_cast<int64_t>(i + 1) * length / small);
        Samples& p = parts[static_cast<size_t>(i)];
        p.count = static_cast<int>(std::min<int64_t>(most, end - first));
        for (int k = 0; k < p.count; ++k)
            p.at[k] = static_cast<int32_t>(first + (2 * k + 1) * (end - first) / (2 * p.count));
    }
    return parts;
}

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
    // Each small pixel is the average of up to kSamples x kSampleRows of
    // the frame's pixels spread evenly over the block it stands for (all of
    // them when the block is that small): at 4K one row in six is read and
    // a third of its pixels, not every pixel of the frame.
    const std::vector<Samples> columns = SpreadSamples(d.bmWidth, small.width);
    const std::vector<Samples> rows = SpreadSamples(d.bmHeight, small.height, kSampleRows);
    // The sampled pixels of a row, side by side, converted as one row of their own.
    std::vector<int32_t> gatherX;
    for (const Samples& c : columns) gatherX.insert(gatherX.end(), c.at, c.at + c.count);
    platform::BitmapDescription gathered = d;
    gathered.bmWidth = static_cast<int32_t>(gatherX.size());
    const int bytes = BytesPerPixel(d.bmBitsPixel);
    gathered.bmWidthBytes = gathered.bmWidth * bytes;
    RgbRowConverter converter(gathered, palette);
    std::vector<uint8_t> packed(static_cast<size_t>(gathered.bmWidthBytes) + 4);
    std::vector<uint8_t> rgb(3 * gatherX.size());
    std::vector<uint32_t> sums(3 * static_cast<size_t>(small.width));
    small.pixels.resize(3 * static_cast<size_t>(small.width) * static_cast<size_t>(small.height));
    for (int32_t sy = 0; sy < small.height; ++sy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const Samples& r = rows[static_cast<size_t>(sy)];
        for (int k = 0; k < r.count; ++k) {
            const uint8_t* from = frame.Row(r.at[k]);
            size_t i = 0;
            if (bytes == 4) {
                // Blue, green, red and a spare byte: read where they are.
                for (size_t sx = 0; sx < columns.size(); ++sx) {
                    uint32_t red = 0, green = 0, blue = 0;
                    for (int n = 0; n < columns[sx].count; ++n, ++i) {
                        const uint8_t* pixel = from + 4 * static_cast<size_t>(gatherX[i]);
                        red += pixel[2];
                        green += pixel[1];
                        blue += pixel[0];
                    }
                    sums[3 * sx] += red;
                    sums[3 * sx + 1] += green;
                    sums[3 * sx + 2] += blue;
                }
                continue;
            }
            for (size_t g = 0; g < gatherX.size(); ++g)
                for (int b = 0; b < bytes; ++b) packed[g * bytes + b] = from[static_cast<size_t>(gatherX[g]) * bytes + b];
            converter.Convert(packed.data(), rgb.data());
            for (size_t sx = 0; sx < columns.size(); ++sx)
                for (int n = 0; n < columns[sx].count; ++n, ++i)
                    for (int c = 0; c < 3; ++c) sums[3 * sx + c] += rgb[3 * i + c];
        }
        uint8_t* out = small.pixels.data() + 3 * static_cast<size_t>(sy) * static_cast<size_t>(small.width);
        for (size_t sx = 0; sx < columns.size(); ++sx) {
            const uint32_t count = static_cast<uint32_t>(columns[sx].count * r.count);
            for (int c = 0; c < 3; ++c) out[3 * sx + c] = static_cast<uint8_t>((sums[3 * sx + c] + count / 2) / count);
        }
    }
    QuietHost host(quality);
    if (WriteJpegFile(path, quality, small, host) == kJpegWritten) return true;
    *failure = host.failure.empty() ? "the small picture was not written" : host.failure;
    return false;
}

}  // namespace imagefile

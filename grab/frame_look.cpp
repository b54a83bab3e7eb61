#include "grab/frame_look.h"

#include <xxhash.h>

#include <cstring>
#include <vector>

#include "imagefile/rgb_convert.h"

namespace grab {

namespace {

struct Rgb {
    int red, green, blue;
};

constexpr int kSamplesAcross = 16;

// Pixels of one row as red, green, blue bytes: 32-bit rows are read where
// they lie (blue, green, red, unused), the others converted into `buffer`.
class RowReader {
public:
    RowReader(const platform::BitmapDescription& d, const platform::Palette& palette)
        : converter_(d, palette), width_(d.bmWidth), direct_(d.bmBitsPixel == 32) {
        if (!direct_) buffer_.resize(static_cast<size_t>(width_) * 3);
    }
    // The row's pixels and the bytes from one to the next.
    const uint8_t* Read(const uint8_t* row, int* step) {
        if (direct_) {
            *step = 4;
            return row;
        }
        converter_.Convert(row, buffer_.data());
        *step = 3;
        return buffer_.data();
    }
    // Blue first for 32-bit rows where they lie, red first once converted.
    bool blueFirst() const { return direct_; }

private:
    imagefile::RgbRowConverter converter_;
    int32_t width_;
    bool direct_;
    std::vector<uint8_t> buffer_;
};

bool Near(const Rgb& a, const Rgb& b) {
    auto close = [](int x, int y) { return static_cast<unsigned>(x - y + kBlankLevels) <= 2u * kBlankLevels; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

// The colour a one-colour picture would have: of a grid of samples, the one
// with the most others near it.
Rgb LikelyColour(const platform::PixelRows& rows, const platform::BitmapDescription& d, RowReader& reader) {
    std::vector<Rgb> samples;
    const int down = d.bmHeight < kSamplesAcross ? d.bmHeight : kSamplesAcross;
    const int across = d.bmWidth < kSamplesAcross ? d.bmWidth : kSamplesAcross;
    for (int j = 0; j < down; ++j) {
        int step = 0;
        const int y = static_cast<int>((2LL * j + 1) * d.bmHeight / (2 * down));
        const uint8_t* p = reader.Read(rows.Row(y), &step);
        for (int i = 0; i < across; ++i) {
            const uint8_t* px = p + static_cast<size_t>((2LL * i + 1) * d.bmWidth / (2 * across)) * step;
            samples.push_back(reader.blueFirst() ? Rgb{px[2], px[1], px[0]} : Rgb{px[0], px[1], px[2]});
        }
    }
    size_t best = 0, bestNear = 0;
    for (size_t a = 0; a < samples.size(); ++a) {
        size_t near = 0;
        for (const Rgb& b : samples) near += Near(samples[a], b);
        if (near > bestNear) best = a, bestNear = near;
    }
    return samples[best];
}

// The levels a channel may have and still be near the colour's: from
// `low` to `low + range`, in bytes so a row is compared many pixels at once.
struct Band {
    uint8_t low, range;
};

Band BandAround(int level) {
    const int low = level - kBlankLevels < 0 ? 0 : level - kBlankLevels;
    const int high = level + kBlankLevels > 255 ? 255 : level + kBlankLevels;
    return Band{static_cast<uint8_t>(low), static_cast<uint8_t>(high - low)};
}

// Pixels of a row with a channel outside its band; branch-free byte
// arithmetic with the step known, which the compiler turns into vector code.
template <int Step>
size_t MissesOf(const uint8_t* p, int32_t width, Band a, Band b, Band c) {
    uint32_t misses = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* px = p + static_cast<size_t>(x) * Step;
        const uint8_t da = static_cast<uint8_t>(px[0] - a.low);
        const uint8_t db = static_cast<uint8_t>(px[1] - b.low);
        const uint8_t dc = static_cast<uint8_t>(px[2] - c.low);
        misses += (da > a.range) | (db > b.range) | (dc > c.range);
    }
    return misses;
}

size_t Misses(const uint8_t* p, int32_t width, int step, Band a, Band b, Band c) {
    return step == 4 ? MissesOf<4>(p, width, a, b, c) : MissesOf<3>(p, width, a, b, c);
}

bool Readable(const platform::BitmapDescription& d) {
    const int bits = d.bmBitsPixel;
    return d.bmWidth > 0 && d.bmHeight > 0 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

}  // namespace

FrameLook LookAt(const platform::Bitmap& bitmap, const platform::Palette& palette, const LookRequest& request) {
    FrameLook look;
    const platform::BitmapDescription d = bitmap.Describe();
    if (!request.Any() || !Readable(d)) return look;
    platform::PixelRows rows = bitmap.Rows();
    // A backend that holds no rows of its own hands over a copy: only then
    // is there a second one.
    std::vector<uint8_t> copy;
    if (!rows.data) {
        copy.resize(static_cast<size_t>(d.bmWidthBytes) * static_cast<size_t>(d.bmHeight));
        bitmap.GetBitmapBits(copy.data(), copy.size());
        rows = platform::PixelRows{copy.data(), static_cast<size_t>(d.bmWidthBytes)};
    }
    const size_t pictureBytes = (static_cast<size_t>(d.bmWidth) * d.bmBitsPixel + 7) / 8;

    XXH3_state_t* hash = nullptr;
    if (request.fingerprint) {
        hash = XXH3_createState();
        if (hash) {
            XXH3_64bits_reset(hash);
            // A picture of another size or depth is another picture.
            const int32_t shape[3] = {d.bmWidth, d.bmHeight, d.bmBitsPixel};
            XXH3_64bits_update(hash, shape, sizeof shape);
        }
    }
    RowReader reader(d, palette);
    bool blankOpen = request.blank;  // still possibly one colour
    Rgb colour{0, 0, 0};
    if (blankOpen) colour = LikelyColour(rows, d, reader);
    const int first = reader.blueFirst() ? colour.blue : colour.red;
    const int third = reader.blueFirst() ? colour.red : colour.blue;
    const Band firstBand = BandAround(first), secondBand = BandAround(colour.green), thirdBand = BandAround(third);
    const uint64_t pixels = static_cast<uint64_t>(d.bmWidth) * static_cast<uint64_t>(d.bmHeight);
    const uint64_t allowed = pixels * (1000 - kBlankPerMille) / 1000;
    uint64_t misses = 0;
    // Row by row, the hash and the count on the same bytes while they are
    // in the cache; the count stops at the first row that rules it out.
    for (int32_t y = 0; y < d.bmHeight && (hash || blankOpen); ++y) {
        const uint8_t* row = rows.Row(y);
        if (hash) XXH3_64bits_update(hash, row, pictureBytes);
        if (blankOpen) {
            int step = 0;
            const uint8_t* p = reader.Read(row, &step);
            misses += Misses(p, d.bmWidth, step, firstBand, secondBand, thirdBand);
            if (misses > allowed) blankOpen = false;
        }
    }
    if (request.blank) {
        look.blankLooked = true;
        look.blank = blankOpen;
    }
    if (hash) {
        look.fingerprinted = true;
        look.fingerprint = XXH3_64bits_digest(hash);
        XXH3_freeState(hash);
    }
    return look;
}

}  // namespace grab

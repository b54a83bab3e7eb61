#include "imagefile/changes_jpeg.h"

#include <algorithm>

// The state lives on the stack: its layout comes with the header.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace imagefile {

namespace {

size_t RowBytes(const JpegRows& rows) {
    return static_cast<size_t>(rows.width) * (rows.layout == JpegLayout::kBgrx ? 4 : 3);
}

// Sets flags[i] for every MCU row a span of pixel rows touches.
void MarkRows(const std::vector<RowSpan>& spans, int32_t height, std::vector<uint8_t>* flags) {
    for (const RowSpan& span : spans) {
        int32_t first = std::max<int32_t>(span.first, 0);
        int32_t end = std::min<int64_t>(int64_t(span.first) + span.count, height);
        if (end <= first) continue;
        for (int32_t r = first / kMcuRowPixels; r <= (end - 1) / kMcuRowPixels; ++r) (*flags)[r] = 1;
    }
}

}  // namespace

void ChangesJpegEncoder::Reset() {
    last_ = RowCodedJpeg{};
    fingerprints_.clear();
    known_.clear();
    quality_ = -1;
}

uint64_t ChangesJpegEncoder::Fingerprint(const JpegRows& rows, int32_t mcuRow) const {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    const size_t bytes = RowBytes(rows);
    const int32_t end = std::min(rows.height, (mcuRow + 1) * kMcuRowPixels);
    for (int32_t y = mcuRow * kMcuRowPixels; y < end; ++y) XXH3_64bits_update(&state, rows.row(y), bytes);
    return XXH3_64bits_digest(&state);
}

bool ChangesJpegEncoder::EncodeWhole(const JpegRows& rows, int quality, Fingerprints mode, std::string* error) {
    const int32_t count = McuRowCount(rows.height);
    std::vector<uint64_t> fingerprints(static_cast<size_t>(count));
    // Fingerprinted as the library reads each row, top to bottom once.
    XXH3_state_t state;
    const size_t bytes = RowBytes(rows);
    JpegRows reading = rows;
    if (mode == Fingerprints::kTake) reading.row = [&](int32_t y) {
        if (y % kMcuRowPixels == 0) XXH3_64bits_reset(&state);
        const uint8_t* row = rows.row(y);
        XXH3_64bits_update(&state, row, bytes);
        if (y % kMcuRowPixels == kMcuRowPixels - 1 || y == rows.height - 1)
            fingerprints[static_cast<size_t>(y / kMcuRowPixels)] = XXH3_64bits_digest(&state);
        return row;
    };
    std::string file;
    RowCodedJpeg jpeg;
    if (!EncodeRowCoded(reading, quality, 0, rows.height, &file, error)) return false;
    if (!SplitRowCodedJpeg(file, &jpeg) || jpeg.rows.size() != static_cast<size_t>(count)) {
        *error = "the JPEG library made no restart marker at every row";
        return false;
    }
    last_ = std::move(jpeg);
    if (mode == Fingerprints::kTake) fingerprints_ = std::move(fingerprints);
    if (mode == Fingerprints::kNone) fingerprints_.assign(static_cast<size_t>(count), 0);
    if (mode != Fingerprints::kTaken) known_.assign(static_cast<size_t>(count), mode == Fingerprints::kTake ? 1 : 0);
    width_ = rows.width;
    height_ = rows.height;
    quality_ = quality;
    layout_ = rows.layout;
    return true;
}

bool ChangesJpegEncoder::EncodeRun(const JpegRows& rows, int quality, int32_t firstRow, int32_t rowCount,
                                   std::string* error) {
    const int32_t first = firstRow * kMcuRowPixels;
    const int32_t end = std::min(rows.height, (firstRow + rowCount) * kMcuRowPixels);
    std::string file;
    RowCodedJpeg run;
    if (!EncodeRowCoded(rows, quality, first, end - first, &file, error)) return false;
    if (!SplitRowCodedJpeg(file, &run) || run.rows.size() != static_cast<size_t>(rowCount)) {
        *error = "the JPEG library made no restart marker at every row";
        return false;
    }
    for (int32_t i = 0; i < rowCount; ++i) last_.rows[static_cast<size_t>(firstRow + i)] = std::move(run.rows[i]);
    return true;
}

bool ChangesJpegEncoder::Encode(const JpegRows& rows, int quality, const FrameChanges& changes, std::string* file,
                                ChangesReport* report, std::string* error) {
    *report = ChangesReport{};
    const int32_t count = McuRowCount(rows.height);
    report->rowsTotal = count;
    bool whole = changes.whole || !HasFile() || rows.width != width_ || rows.height != height_ ||
                 quality != quality_ || rows.layout != layout_;
    Fingerprints fingerprints = Fingerprints::kTake;
    const size_t n = static_cast<size_t>(count);
    std::vector<uint8_t> damaged(n, 0), sampled(n, 0);
    MarkRows(changes.damaged, rows.height, &damaged);
    MarkRows(changes.sampled, rows.height, &sampled);
    // Damage on every row (a video, a new page): nothing worth comparing,
    // and no fingerprint taken, so such frames cost no more than a whole
    // encode. The rows damage names later are coded without one.
    if (!whole && changes.known && std::find(damaged.begin(), damaged.end(), 0) == damaged.end()) {
        whole = true;
        fingerprints = Fingerprints::kNone;
    }
    if (!whole) {
        std::vector<uint8_t> changed(n, 0);
        int32_t changedCount = 0;
        for (size_t r = 0; r < n; ++r) {
            if (changes.known && !damaged[r] && !sampled[r]) continue;
            uint64_t fingerprint = Fingerprint(rows, static_cast<int32_t>(r));
            if (known_[r] && fingerprint == fingerprints_[r]) continue;
            // A sampled row never fingerprinted is coded again: it cannot
            // tell whether the damage missed it.
            if (changes.known && !damaged[r] && known_[r]) report->missedChange = true;
            changed[r] = 1;
            ++changedCount;
            fingerprints_[r] = fingerprint;
            known_[r] = 1;
        }
        // Coding every row in one go costs no more than a whole encode.
        if (changedCount == count) {
            whole = true;
            fingerprints = Fingerprints::kTaken;
        }
        for (int32_t r = 0; !whole && r < count;) {
            if (!changed[static_cast<size_t>(r)]) {
                ++r;
                continue;
            }
            int32_t end = r;
            while (end < count && changed[static_cast<size_t>(end)]) ++end;
            if (!EncodeRun(rows, quality, r, end - r, error)) {
                Reset();
                return false;
            }
            r = end;
        }
        report->rowsCoded = whole ? count : changedCount;
    }
    if (whole) {
        if (!EncodeWhole(rows, quality, fingerprints, error)) {
            Reset();
            return false;
        }
        report->whole = true;
        report->rowsCoded = count;
    }
    *file = JoinRowCodedJpeg(last_);
    return true;
}

}  // namespace imagefile

#pragma once
// Encoding only what changed: the last file is kept as one entropy-coded
// segment per MCU row, with a fingerprint of the pixels each row was coded
// from. A frame's rows that may have changed are fingerprinted again, those
// that did are coded anew, and the file is spliced from old and new rows:
// byte for byte what a whole encode with a restart marker per row makes.
#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/jpeg_writer.h"
#include "imagefile/row_coded_jpeg.h"
#include "pixels/row_span.h"

namespace imagefile {

using platform::RowSpan;

// What is known of a frame's changes since the frame before it.
struct FrameChanges {
    // False: nothing is known, every row is looked at.
    bool known = false;
    // The rows that may differ from the frame before (damage, the caption's
    // line, covers that moved).
    std::vector<RowSpan> damaged;
    // Rows looked at although nothing says they changed: a change found
    // there means changes are being missed.
    std::vector<RowSpan> sampled;
    // Start over with a whole encode (a gap, the periodic one).
    bool whole = false;
};

struct ChangesReport {
    bool whole = false;          // every row coded
    int32_t rowsCoded = 0;       // MCU rows coded in this frame
    int32_t rowsTotal = 0;       // MCU rows in the file
    bool missedChange = false;   // a sampled row changed with no damage there
};

class ChangesJpegEncoder {
public:
    // The file for `rows` at `quality` in `file`. False with the library's
    // message in `error`; the kept rows are dropped then.
    bool Encode(const JpegRows& rows, int quality, const FrameChanges& changes, std::string* file,
                ChangesReport* report, std::string* error);
    // The next frame is coded whole.
    void Reset();
    bool HasFile() const { return !last_.rows.empty(); }

private:
    // Whether the rows' fingerprints are taken as the library reads them,
    // were taken before, or are left unknown (where damage is told, the
    // rows it names are coded without them).
    enum class Fingerprints { kTake, kTaken, kNone };
    bool EncodeWhole(const JpegRows& rows, int quality, Fingerprints fingerprints, std::string* error);
    bool EncodeRun(const JpegRows& rows, int quality, int32_t firstRow, int32_t rowCount, std::string* error);
    uint64_t Fingerprint(const JpegRows& rows, int32_t mcuRow) const;

    RowCodedJpeg last_;
    std::vector<uint64_t> fingerprints_;
    std::vector<uint8_t> known_;  // fingerprints_[i] holds row i's pixels
    int32_t width_ = 0;
    int32_t height_ = 0;
    int quality_ = -1;
    JpegLayout layout_ = JpegLayout::kRgb;
};

}  // namespace imagefile

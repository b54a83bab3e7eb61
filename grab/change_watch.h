#pragma once
// Which rows of a frame may differ from the last one published, for the
// changes-only JPEG: what the screen reports drawn on, the caption's line,
// the covers of hidden windows where they moved, and a few sampled rows
// that check the report. Also when a frame must be coded whole: the first,
// after a gap, when the area or the caption's place changes, every few
// minutes, and after a change the report missed.
#include <cstdint>
#include <vector>

#include "pixels/row_span.h"
#include "platform/screen.h"

namespace grab {

// How often a frame is coded whole even when nothing says so.
constexpr int64_t kWholeFrameSeconds = 180;

struct FrameDamage {
    bool known = false;  // false: any row may have changed
    bool whole = false;  // code every row anew
    std::vector<platform::RowSpan> damaged;
    std::vector<platform::RowSpan> sampled;
};

class ChangeWatch {
public:
    // A frame about to be copied from the screen.
    struct ScreenFrame {
        platform::ClientArea area;                 // root coordinates
        std::vector<platform::ClientArea> covers;  // root coordinates
        platform::RowSpan caption;                 // the stamped line; count 0: none
        int captionPlace = -1;                     // -1: no caption, else its position
        int64_t now = 0;
        int32_t intervalSeconds = 0;
    };
    struct Plan {
        FrameDamage damage;
        // Copy only `rows`: the frame's memory holds the last frame there.
        bool copyRows = false;
        std::vector<platform::RowSpan> rows;
    };

    // Asks the screen what was drawn since the last frame: always, before
    // the copy, so no change falls between two reports.
    Plan PlanScreenFrame(platform::Screen& screen, const ScreenFrame& frame);
    // A frame that does not come from the screen (the paused one).
    FrameDamage PlanOtherFrame(platform::Screen& screen, int64_t now);
    // After the write: until a frame is published, the next is coded whole.
    void Published(bool missedChange);
    // Start and Stop: the next frame is coded whole.
    void Reset();

private:
    bool Whole(const ScreenFrame& frame) const;

    bool wholeNext_ = true;
    bool lastFromScreen_ = false;
    platform::ClientArea lastArea_;
    std::vector<platform::ClientArea> lastCovers_;
    platform::RowSpan lastCaption_;
    int lastCaptionPlace_ = -1;
    int64_t lastFrameAt_ = 0;
    int64_t lastWholeAt_ = 0;
    uint32_t samples_ = 0;
    // Of the frame planned, kept once it is published.
    bool pendingFromScreen_ = false;
    bool pendingWhole_ = false;
    ScreenFrame pending_;
};

}  // namespace grab

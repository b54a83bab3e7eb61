#pragma once
// What the published screen shows, decided after each image from plain
// values: the look of its frame, whether it was a paused one, and the
// clock. A screen of one colour is blank; one whose picture stayed the same
// for the set time is unchanged. Both are warned of only when asked for;
// the facts behind them are kept either way, for the metrics.
#include <cstdint>

#include "grab/frame_look.h"

namespace grab {

enum class ScreenShows { Shown, Blank, Unchanged, Paused };

// "shown", "blank", "unchanged", "paused".
const char* ScreenName(ScreenShows shows);

struct WatchRules {
    bool blank = false;            // warn of a blank screen
    int64_t unchangedSeconds = 0;  // warn of a picture the same this long; 0 never
    // What the frames must be looked at for, with these rules and the
    // metrics file on or off.
    LookRequest Request(bool metrics) const {
        LookRequest r;
        r.blank = blank || metrics;
        r.fingerprint = unchangedSeconds > 0 || metrics;
        return r;
    }
};

class ScreenWatch {
public:
    // After an image was written from a frame at `now`. True when what the
    // screen shows changed with it.
    bool Observe(const FrameLook& look, bool paused, int64_t now, const WatchRules& rules);
    // Grabbing stopped or the rules changed: nothing is known any more.
    void Reset();

    ScreenShows shows() const { return shows_; }
    // When `shows()` began: the first blank frame; the first frame of the
    // unchanged picture; 0 before any.
    int64_t since() const { return since_; }
    bool warning() const { return shows_ == ScreenShows::Blank || shows_ == ScreenShows::Unchanged; }

    // The facts, whatever the rules: the last frame was one colour; for how
    // many seconds at `now` the picture has been the same (0 unknown).
    bool lastBlank() const { return lastBlank_; }
    int64_t UnchangedSeconds(int64_t now) const;

private:
    ScreenShows shows_ = ScreenShows::Shown;
    int64_t since_ = 0;
    bool observed_ = false;  // a frame was seen since the last reset
    bool lastBlank_ = false;
    int64_t blankSince_ = 0;  // of the current run of blank frames; 0 none
    bool fingerprinted_ = false;
    uint64_t fingerprint_ = 0;
    int64_t sameSince_ = 0;  // the first frame with `fingerprint_`
};

}  // namespace grab

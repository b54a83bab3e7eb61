#include "grab/screen_watch.h"

namespace grab {

const char* ScreenName(ScreenShows shows) {
    switch (shows) {
        case ScreenShows::Blank: return "blank";
        case ScreenShows::Unchanged: return "unchanged";
        case ScreenShows::Paused: return "paused";
        case ScreenShows::Shown: break;
    }
    return "shown";
}

bool ScreenWatch::Observe(const FrameLook& look, bool paused, int64_t now, const WatchRules& rules) {
    ScreenShows next = ScreenShows::Shown;
    int64_t since = 0;
    if (paused) {
        // A paused frame is no picture of the screen: what it showed before
        // counts for nothing once the screen is back.
        lastBlank_ = false;
        blankSince_ = 0;
        fingerprinted_ = false;
        next = ScreenShows::Paused;
    } else {
        lastBlank_ = look.blankLooked && look.blank;
        if (!lastBlank_) blankSince_ = 0;
        else if (blankSince_ == 0) blankSince_ = now;
        if (!look.fingerprinted) {
            fingerprinted_ = false;
        } else if (!fingerprinted_ || look.fingerprint != fingerprint_) {
            fingerprinted_ = true;
            fingerprint_ = look.fingerprint;
            sameSince_ = now;
        }
        if (rules.blank && lastBlank_) {
            next = ScreenShows::Blank;
            since = blankSince_;
        } else if (rules.unchangedSeconds > 0 && fingerprinted_ && now - sameSince_ >= rules.unchangedSeconds) {
            next = ScreenShows::Unchanged;
            since = sameSince_;
        }
    }
    const bool changed = next != shows_;
    if (changed || !observed_) since_ = next == ScreenShows::Blank || next == ScreenShows::Unchanged ? since : now;
    observed_ = true;
    shows_ = next;
    return changed;
}

void ScreenWatch::Reset() { *this = ScreenWatch{}; }

int64_t ScreenWatch::UnchangedSeconds(int64_t now) const {
    return fingerprinted_ && now > sameSince_ ? now - sameSince_ : 0;
}

}  // namespace grab

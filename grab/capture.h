#pragma once
// Capture of one frame: the foreground window's client area or the whole
// screen, with the caption and the date stamp stamped on one line.
#include <string>

#include "grab/captured_frame.h"
#include "grab/frame_look.h"
#include "grab/privacy.h"
#include "grab/screen_area.h"
#include "pixels/bitmap.h"
#include "process/clock.h"
#include "platform/screen.h"

namespace grab {

// What the capture reads from the control panel at the moment it runs.
struct CaptureInputs {
    bool grabForeground = true;
    int textPosition = 2;  // 0 top, 1 bottom, anything else middle
    bool addText = false;
    std::string captionText;
    bool addDateStamp = false;
    // Not empty: the paused frame with these words stands in for the screen.
    std::string pausedWords;
    HideRules hide;
    // The part of the screen a whole-screen grab takes; the foreground
    // window mode ignores it.
    ScreenArea area;
    // The size of the last frame published; 0: the whole screen's.
    int lastWidth = 0;
    int lastHeight = 0;
    // What watching needs to know of the picture, caption and stamp left out.
    LookRequest look;
    // Set: the frame tells which of its rows may have changed, and only
    // those are copied where the screen allows.
    ChangeWatch* changes = nullptr;
    int32_t intervalSeconds = 0;
};

constexpr const char* kDateStampFormat = "%a%d%b%y %H:%M:%S";

// Top of the stamped line for a picture `height` high and a line `lineHeight` high.
int CaptionTop(int position, int height, int lineHeight);

// 0 when `frame` was filled, 1 when nothing was captured (no window, no
// drawing context, no bitmap, an empty area), kCapturePending while the
// backend still lists the windows off this thread (nothing was read from the
// screen; call again). `palette` is refreshed on a palette display.
int CaptureFrame(platform::Screen& screen, platform::Clock& clock, const CaptureInputs& inputs,
                 CapturedFrame& frame, platform::Palette& palette);

}  // namespace grab

#pragma once
// The grab cycle's state: one instance for the whole run.
#include <cstdint>

namespace grab {

constexpr int kStepWait = 0;
constexpr int kStepPage = 1;
constexpr int kStepCapture = 2;

struct GrabCycleState {
    bool grabbing = false;
    int cycleStep = kStepWait;
    int64_t lastGrabTime = 0;
    bool firstGrabDone = false;
    bool pagePending = true;
    int32_t intervalSeconds = 0;
    // True while a tick is inside its step (a message box may be open and
    // the timer keeps ticking); ticks that arrive then do nothing.
    bool tickInProgress = false;
};

}  // namespace grab

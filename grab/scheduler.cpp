#include "grab/scheduler.h"

namespace grab {

namespace {

// Clears the in-progress mark however the step ends.
class StepGuard {
public:
    explicit StepGuard(GrabCycleState& state) : state_(state) { state_.tickInProgress = true; }
    ~StepGuard() { state_.tickInProgress = false; }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;

private:
    GrabCycleState& state_;
};

bool CycleDue(const GrabCycleState& state, int64_t now) {
    // The elapsed time is signed: a clock set back gives a negative
    // difference and no cycle until it has caught up.
    return now - state.lastGrabTime >= state.intervalSeconds ||
           (!state.firstGrabDone && state.grabbing);
}

}  // namespace

void Tick(GrabCycleState& state, int64_t now, CycleHost& host) {
    if (state.tickInProgress) return;
    StepGuard guard(state);
    CapturedFrame frame;  // released at the end of the tick
    switch (state.cycleStep) {
        case kStepWait:
            if (CycleDue(state, now)) {
                state.lastGrabTime = now;
                if (state.grabbing) {
                    state.firstGrabDone = true;
                    state.cycleStep = kStepPage;
                }
            }
            break;
        case kStepPage:
            if (state.pagePending) {
                bool written = host.WriteWebPage(host.PagePath()) != 0;
                state.pagePending = !written && host.RetryFailedPage();
            }
            state.cycleStep = kStepCapture;
            break;
        default: {
            const int captured = host.CaptureFrame(frame);
            if (captured == kCapturePending) break;
            if (captured == 0) {
                if (host.WriteImageFile(host.ImagePath(), frame) == 0)
                    host.ShowMessage("Failed to write image to disk");
            }
            state.cycleStep = kStepWait;
            break;
        }
    }
}

void Start(GrabCycleState& state, int64_t now) {
    state.grabbing = true;
    state.lastGrabTime = now;
}

void Stop(GrabCycleState& state) {
    state.grabbing = false;
    state.firstGrabDone = false;
}

}  // namespace grab

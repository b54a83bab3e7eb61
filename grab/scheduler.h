#pragma once
// One step of the grab cycle per timer tick: wait for the cycle to be due,
// write the page if pending, capture and write the image.
#include <cstdint>
#include <string>

#include "grab/captured_frame.h"
#include "grab/cycle_state.h"

namespace grab {

// What a tick calls on the control panel.
class CycleHost {
public:
    virtual ~CycleHost() = default;
    virtual int WriteWebPage(const std::string& pagePath) = 0;  // result unused
    // 0 captured, 1 not, kCapturePending: not yet, the step is taken again.
    virtual int CaptureFrame(CapturedFrame& frame) = 0;
    virtual int WriteImageFile(const std::string& imagePath, const CapturedFrame& frame) = 0;
    virtual void ShowMessage(const std::string& text) = 0;  // OK button, no icon
    virtual std::string PagePath() = 0;
    virtual std::string ImagePath() = 0;
    // True: a page that could not be written stays pending for the next cycle.
    virtual bool RetryFailedPage() { return false; }
};

// One tick at time `now`. A tick that arrives while an earlier one is still
// inside its step does nothing.
void Tick(GrabCycleState& state, int64_t now, CycleHost& host);

// The state changes of Start (grabbing false before) and Stop.
void Start(GrabCycleState& state, int64_t now);
void Stop(GrabCycleState& state);

}  // namespace grab

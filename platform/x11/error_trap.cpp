#include "platform/x11/error_trap.h"

namespace platform::x11 {

namespace {
// The innermost open trap; traps live on the stack of the UI thread.
ErrorTrap* activeTrap = nullptr;

// A round trip only when some request is still unanswered. Xlib reads the
// errors of earlier requests before the reply of a later one, so once the
// last request sent has been answered (a reply such as a shared-memory
// image read), every error before it has reached its handler already.
// Each round trip saved wakes neither this process nor the server.
void SyncIfUnanswered(Display* display) {
    if (LastKnownRequestProcessed(display) == NextRequest(display) - 1) return;
    XSync(display, False);
}
}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), outerTrap_(activeTrap) {
    // Errors of earlier requests belong to whoever made them.
    SyncIfUnanswered(display_);
    previousHandler_ = XSetErrorHandler(&ErrorTrap::Handler);
    activeTrap = this;
}

ErrorTrap::~ErrorTrap() {
    SyncIfUnanswered(display_);
    activeTrap = outerTrap_;
    XSetErrorHandler(previousHandler_);
}

bool ErrorTrap::Failed() {
    SyncIfUnanswered(display_);
    return errorCode_ != 0;
}

int ErrorTrap::Handler(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = activeTrap; trap; trap = trap->outerTrap_) {
        if (trap->display_ == display) {
            if (!trap->errorCode_) trap->errorCode_ = event->error_code;
            return 0;
        }
    }
    ErrorTrap* outermost = activeTrap;
    while (outermost && outermost->outerTrap_) outermost = outermost->outerTrap_;
    if (outermost && outermost->previousHandler_) return outermost->previousHandler_(display, event);
    return 0;
}

}  // namespace platform::x11

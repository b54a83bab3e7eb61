#include "platform/x11/error_trap.h"

namespace platform::x11 {

namespace {
// The innermost open trap; traps live on the stack of the UI thread.
ErrorTrap* activeTrap = nullptr;
}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display), outerTrap_(activeTrap) {
    // Errors of earlier requests belong to whoever made them.
    XSync(display_, False);
    previousHandler_ = XSetErrorHandler(&ErrorTrap::Handler);
    activeTrap = this;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    activeTrap = outerTrap_;
    XSetErrorHandler(previousHandler_);
}

bool ErrorTrap::Failed() {
    XSync(display_, False);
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

#pragma once
// Catches the X errors of one display for the span of a request sequence,
// so that a window that vanished makes the call fail instead of ending the
// process (Xlib's default handler exits). Errors of other displays go on to
// the handler that was installed before.
#include <X11/Xlib.h>

namespace platform::x11 {

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true when
    // any of it raised an error.
    bool Failed();

private:
    static int Handler(Display* display, XErrorEvent* event);

    Display* display_;
    int errorCode_ = 0;
    XErrorHandler previousHandler_;
    ErrorTrap* outerTrap_;
};

}  // namespace platform::x11

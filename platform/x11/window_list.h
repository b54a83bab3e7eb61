#pragma once
// The mapped windows of an X screen as plain records, bottom of the stack
// first, and the screen saver's state.
#include <X11/Xlib.h>

#include <vector>

#include "platform/screen.h"

namespace platform::x11 {

// Every viewable child of the root: its rectangle (frame and border
// included), the names of the client window inside it, whether it is a
// notification, an override-redirect popup, the foreground (`active`),
// and the X client that made it. False when any of it could not be read:
// a window left out might be one to hide.
bool ListTopLevelWindows(Display* display, Window root, Window active, std::vector<WindowRecord>* windows);

// For tests: called once a listing has read the stack, with the listing's
// own connection and the top-level windows, before anything else is asked
// of them, so that a test can make the rest of the listing fail. Null: none.
using StackReadHook = void (*)(Display* display, const std::vector<Window>& topLevel);
void SetStackReadHook(StackReadHook hook);

// MIT-SCREEN-SAVER says the saver is on (blanked or locked by it).
bool SaverOn(Display* display, Window root);

}  // namespace platform::x11

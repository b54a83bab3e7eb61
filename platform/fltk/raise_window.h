#pragma once
// Brings a window back to the user: restored, on top and focused.
class Fl_Window;

namespace platform::fltk {

void RaiseAndFocus(Fl_Window& window);

}  // namespace platform::fltk

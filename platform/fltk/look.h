#pragma once
// The toolkit's look: the scheme and the colours every window of the
// program is drawn in.

#include <FL/Enumerations.H>

namespace platform::fltk {

// The gtk+ scheme in the desktop's colours when its X resources name them
// (background, foreground, Text.background, Text.selectBackground), else
// in the light colours current desktops use. Opens the display.
void UseDesktopLook();

// The square box a check box is drawn in. gtk+'s own is so rounded at a
// small font size that a check box looks like a radio button.
Fl_Boxtype CheckBoxFrame();

}  // namespace platform::fltk

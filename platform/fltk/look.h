#pragma once
// The toolkit's look: the scheme and the colours every window of the
// program is drawn in.

namespace platform::fltk {

// The gtk+ scheme in the desktop's colours when its X resources name them
// (background, foreground, Text.background, Text.selectBackground), else
// in the light colours current desktops use. Opens the display.
void UseDesktopLook();

}  // namespace platform::fltk

#pragma once
// The panel's pixel scale and font, from the X server's resolution.
#include <FL/Enumerations.H>

#include "dialog/dialog_units.h"

namespace platform::fltk {

// Xft.dpi when the resource manager has it, else the screen's size in
// millimetres; 96 dpi is 1. Needs the display open.
double DisplayScale();

// The font every dialog uses at `scale`, with its dialog units. The units
// are those of the font at scale 1 times the scale, so a panel at scale 2 is
// exactly twice the size whatever the font's hinting does.
struct DialogFont {
    Fl_Font face;
    int size;
    DialogUnits units;
    double scale = 1.0;  // the one it was made for
    int baseSize = 0;    // its size at scale 1
};
DialogFont DialogFontFor(double scale);

}  // namespace platform::fltk

#include "platform/fltk/display_scale.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>

namespace platform::fltk {

namespace {

// Helvetica at 10 pixels has nearly the proportions of the 8-point font the
// templates were laid out in (6 by 13 pixels a character at 96 dpi).
constexpr int kBaseFontSize = 10;

}  // namespace

double DisplayScale() {
    fl_open_display();
    double dpi = 0;
    if (const char* resources = XResourceManagerString(fl_display)) dpi = ParseXftDpi(resources);
    if (dpi <= 0) {
        int screen = DefaultScreen(fl_display);
        dpi = DpiFromScreenSize(DisplayWidth(fl_display, screen), DisplayWidthMM(fl_display, screen));
    }
    // Quarter steps: 100 dpi stays 1, 120 is 1.25, 192 is 2.
    return std::round(ScaleForDpi(dpi) * 4.0) / 4.0;
}

DialogFont DialogFontFor(double scale) {
    fl_open_display();
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    fl_font(FL_HELVETICA, kBaseFontSize);
    double average = fl_width(kAlphabet) / 52.0;
    double height = fl_height();
    int size = static_cast<int>(std::lround(kBaseFontSize * scale));
    return DialogFont{FL_HELVETICA, size, DialogUnits(average * scale, height * scale), scale, kBaseFontSize};
}

}  // namespace platform::fltk

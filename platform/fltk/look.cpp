#include "platform/fltk/look.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace platform::fltk {

void UseDesktopLook() {
    fl_open_display();
    // gtk+ reads closest to GTK and Qt applications: round radio buttons,
    // light field frames, rounded buttons. gleam's dark field frames and
    // square radio buttons look like check boxes.
    Fl::scheme("gtk+");
    // Set before any window exists, FLTK reads the resources under "fltk".
    if (XGetDefault(fl_display, "fltk", "background")) {
        Fl::get_system_colors();
        return;
    }
    Fl::background(0xef, 0xf0, 0xf1);
    Fl::foreground(0x23, 0x26, 0x27);
    Fl::background2(0xff, 0xff, 0xff);
    Fl::set_color(FL_SELECTION_COLOR, 0x35, 0x84, 0xe4);
}

namespace {

void DrawSquareBox(int x, int y, int w, int h, Fl_Color c) {
    fl_color(Fl::box_color(c));
    fl_rectf(x + 1, y + 1, w - 2, h - 2);
    fl_color(Fl::box_color(FL_DARK3));
    fl_rect(x, y, w, h);
}

}  // namespace

Fl_Boxtype CheckBoxFrame() {
    const Fl_Boxtype square = FL_FREE_BOXTYPE;
    static const bool made = (Fl::set_boxtype(square, DrawSquareBox, 1, 1, 2, 2), true);
    (void)made;
    return square;
}

}  // namespace platform::fltk

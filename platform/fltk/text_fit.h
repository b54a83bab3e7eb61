#pragma once
// Room for texts in a dialog laid out in dialog units: a label, check box
// or radio button may run right into the free space up to the next control
// on its row (or the edge of its group frame); a label sits centred on the
// field it names. When a text is wider than even that room, the dialog's
// horizontal unit grows, so every control keeps its place in dialog units.
#include <FL/Fl_Widget.H>

#include <vector>

#include "dialog/dialog_units.h"
#include "platform/fltk/display_scale.h"
#include "res/dialog_template.h"

namespace platform::fltk {

struct BuiltControl {
    const res::ControlTemplate* control;
    Fl_Widget* widget;
};

// The right edge, in dialog units, a text control may reach; with
// `named`, the index of the control to its right on its row, or -1.
int TextLimit(const res::DialogTemplate& dialog, size_t index, int* named = nullptr);

// The pixels a widget needs for its whole text in its own font.
int TextNeed(Fl_Widget* widget, platform::ControlKind kind);

// Places the widgets in pixels: the units grown as far as the widest text
// asks, text controls widened into their room, labels centred on their
// fields. The growth is the largest of those at this scale and at 1, 1.5
// and 2, so a panel at scale 2 stays twice the one at 1 whatever the
// hinting does to the widths.
void FitTexts(const res::DialogTemplate& dialog, const DialogFont& font,
              const std::vector<BuiltControl>& built, Fl_Widget* window);

// Where a control of the template goes in pixels (a combo box without its list).
PixelRect ControlRect(const res::ControlTemplate& c, const DialogUnits& units);

}  // namespace platform::fltk

#include "platform/fltk/text_fit.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <string>

namespace platform::fltk {

namespace {

using res::ControlTemplate;
using K = platform::ControlKind;

constexpr int kGap = 2;          // dialog units between a text and the next control
constexpr int kFrameInset = 4;   // dialog units inside a group frame or the window edge
constexpr int kComboHeight = 13;  // a combo box's field, without its list

int RowHeight(const ControlTemplate& c) { return c.kind == K::ComboBox ? kComboHeight : c.height; }

bool IsText(const ControlTemplate& c) {
    return (c.kind == K::Label && !c.centred && !c.selectable) || c.kind == K::CheckBox || c.kind == K::RadioButton;
}

bool IsButton(const ControlTemplate& c) {
    return c.kind == K::PushButton || c.kind == K::DefaultPushButton;
}

}  // namespace

PixelRect ControlRect(const ControlTemplate& c, const DialogUnits& units) {
    return units.Rect(c.x, c.y, c.width, c.kind == K::ComboBox ? kComboHeight : c.height);
}

int TextLimit(const res::DialogTemplate& dialog, size_t index, int* named) {
    const ControlTemplate& c = dialog.controls[index];
    int limit = dialog.width - kFrameInset;
    int nearest = -1;
    for (size_t i = 0; i < dialog.controlCount; ++i) {
        const ControlTemplate& o = dialog.controls[i];
        if (i == index) continue;
        if (o.kind == K::GroupBox) {
            bool inside = o.x <= c.x && c.x < o.x + o.width && o.y <= c.y && c.y + c.height <= o.y + o.height;
            if (inside) limit = std::min(limit, o.x + o.width - kFrameInset);
            continue;
        }
        bool sameRow = o.y < c.y + c.height && c.y < o.y + RowHeight(o);
        if (sameRow && o.x > c.x && (nearest < 0 || o.x < dialog.controls[nearest].x))
            nearest = static_cast<int>(i);
    }
    if (nearest >= 0) limit = std::min(limit, dialog.controls[nearest].x - kGap);
    if (named) *named = nearest;
    return std::max(limit, c.x + c.width);
}

int TextNeed(Fl_Widget* w, K kind) {
    int width = 0, height = 0;
    w->measure_label(width, height);
    if (width == 0) return 0;
    if (w->align() & FL_ALIGN_WRAP) {
        // Wrapped over the lines its height holds: the longest word, or an
        // even share of the text per line, whichever is wider.
        fl_font(w->labelfont(), w->labelsize());
        const int lines = std::max(1, w->h() / std::max(1, fl_height()));
        std::string text = w->label();
        int widestWord = 0;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            widestWord = std::max(widestWord, static_cast<int>(fl_width(text.substr(at, end - at).c_str())));
            at = end + 1;
        }
        // A share gets a word's slack on top, since lines break at blanks.
        width = std::max(widestWord, width / lines + (lines > 1 ? widestWord / 2 : 0));
    }
    switch (kind) {
        case K::CheckBox:
        case K::RadioButton:
            // FLTK puts the text after a square as tall as the box, less a sixth.
            return width + w->h() - w->h() / 6 + 1;
        case K::Label:
            // A left-aligned label starts 3 pixels inside its box.
            return width + Fl::box_dw(w->box()) + 3;
        default:
            // A button's text wants a little air on each side of its frame.
            return width + Fl::box_dw(w->box()) + w->labelsize() / 2;
    }
}

// What TextNeed gives for the widget at scale `at`, with its font size and
// rect there (put back afterwards), in pixels of the font's own scale.
double NeedAt(double at, Fl_Widget* w, const ControlTemplate& c, const DialogFont& font, const DialogUnits& units) {
    if (font.baseSize <= 0 || font.scale <= 0) return 0;
    const int x = w->x(), y = w->y(), width = w->w(), height = w->h();
    const Fl_Fontsize size = w->labelsize();
    const double ratio = at / font.scale;
    DialogUnits there(units.unitX() * 4.0 * ratio, units.unitY() * 8.0 * ratio);
    PixelRect r = ControlRect(c, there);
    w->resize(r.x, r.y, r.width, r.height);
    w->labelsize(static_cast<Fl_Fontsize>(std::lround(font.baseSize * at)));
    double need = TextNeed(w, c.kind) / ratio;
    w->labelsize(size);
    w->resize(x, y, width, height);
    return need;
}

void FitTexts(const res::DialogTemplate& dialog, const DialogFont& font, const std::vector<BuiltControl>& built,
              Fl_Widget* window) {
    DialogUnits units = font.units;
    // Text widths do not scale with the units, so a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        for (const BuiltControl& b : built) {
            PixelRect r = ControlRect(*b.control, units);
            b.widget->resize(r.x, r.y, r.width, r.height);
        }
        double grow = 1.0;
        for (const BuiltControl& b : built) {
            const ControlTemplate& c = *b.control;
            if (!IsText(c) && !IsButton(c)) continue;
            size_t index = static_cast<size_t>(b.control - dialog.controls);
            int roomUnits = IsText(c) ? TextLimit(dialog, index) - c.x : c.width;
            double room = roomUnits * units.unitX();
            double need = TextNeed(b.widget, c.kind);
            if (need <= 0) continue;
            // Hinting makes texts a little wider or narrower at each size:
            // the widest of the common scales sets the growth for all, so
            // a panel at 2 stays twice the one at 1.
            for (double at : {1.0, 1.5, 2.0}) need = std::max(need, NeedAt(at, b.widget, c, font, units));
            double ratio = (need + 0.5) / room;
            grow = std::max(grow, ratio);
        }
        if (grow <= 1.0) break;
        units = DialogUnits(units.unitX() * grow * 4.0, units.unitY() * 8.0);
    }

    for (const BuiltControl& b : built) {
        const ControlTemplate& c = *b.control;
        if (!IsText(c)) continue;
        size_t index = static_cast<size_t>(b.control - dialog.controls);
        int named = -1;
        int limit = units.X(TextLimit(dialog, index, &named));
        Fl_Widget* w = b.widget;
        int width = std::min(std::max(w->w(), TextNeed(w, c.kind)), limit - w->x());
        int y = w->y(), height = w->h();
        if (c.kind == K::Label && named >= 0) {
            // Centred on the field it names, as tall as that field.
            PixelRect field = ControlRect(dialog.controls[named], units);
            y = field.y;
            height = field.height;
        }
        w->resize(w->x(), y, width, height);
    }
    window->size(units.X(dialog.width), units.Y(dialog.height));
}

}  // namespace platform::fltk

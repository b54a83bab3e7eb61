#include "platform/fltk/controls.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include "dialog/edit_rules.h"
#include "platform/fltk/look.h"

namespace platform::fltk {

namespace {

bool IsEnter(int key) { return key == FL_Enter || key == FL_KP_Enter; }

bool NoModifiers() { return (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0; }

// Moves the focus to `w` before a click or a shortcut acts there. The
// control it leaves may answer with a message that keeps the focus (a
// failed read sends it back to its field): false then, and the click or key
// has had its answer, as a click has when the box takes it. Acting as well
// would read the dialog again and tell the same failure twice.
bool FocusFirst(Fl_Widget* w) {
    if (Fl::focus() == w || !w->visible_focus() || !Fl::visible_focus()) return true;
    if (!w->take_focus()) return true;
    return Fl::focus() == w;
}

}  // namespace

template <class Base>
int ButtonControl<Base>::handle(int event) {
    if (event == FL_SHORTCUT) {
        bool mine = Base::shortcut() ? Fl::test_shortcut(Base::shortcut()) : Base::test_shortcut();
        if (mine && !FocusFirst(this)) return 1;
    }
    int used = Base::handle(event);
    if (event == FL_FOCUS && used) sink_.Focused(id_);
    if (event == FL_UNFOCUS) sink_.Unfocused(id_);
    return used;
}

template class ButtonControl<Fl_Button>;
template class ButtonControl<Fl_Check_Button>;
template class ButtonControl<Fl_Round_Button>;

PushButton::PushButton(ControlSink& sink, int id, const PixelRect& r) : ButtonControl(sink, id, r) {
    callback([](Fl_Widget* w, void*) {
        auto* b = static_cast<PushButton*>(w);
        b->sink_.Clicked(b->id_);
    });
}

int PushButton::handle(int event) {
    // FLTK would hand Enter on a focused button to the default button.
    if (event == FL_KEYBOARD && Fl::focus() == this && IsEnter(Fl::event_key()) && NoModifiers()) {
        do_callback();
        return 1;
    }
    return ButtonControl::handle(event);
}

int DefaultButton::handle(int event) {
    if (event == FL_SHORTCUT && IsEnter(Fl::event_key()) && NoModifiers()) {
        if (!active_r()) return 0;
        do_callback();
        return 1;
    }
    return PushButton::handle(event);
}

void DefaultButton::draw() {
    PushButton::draw();
    // The default button's heavier outline.
    fl_color(active_r() ? FL_BLACK : FL_DARK3);
    fl_rect(x(), y(), w(), h());
}

// Check boxes and radio buttons get a background of their own: without one
// a redraw of the button alone (a state change, a box closing over it) draws
// its text again over the old pixels, and antialiased text turns bold.
CheckBox::CheckBox(ControlSink& sink, int id, const PixelRect& r) : ButtonControl(sink, id, r) {
    box(FL_FLAT_BOX);
    callback([](Fl_Widget* w, void*) {
        auto* b = static_cast<CheckBox*>(w);
        b->sink_.Checked(b->id_, b->value() != 0);
    });
}

// Fl_Check_Button's own drawing with a square box: under gtk+ its box is
// so rounded at a small font size that it reads as a radio button.
void CheckBox::draw() {
    draw_box(box(), color());
    const int side = labelsize();
    const int dx = Fl::box_dx(box()) + 2;
    const int bx = x() + dx;
    const int by = y() + (h() - side) / 2;
    draw_box(CheckBoxFrame(), bx, by, side, side, FL_BACKGROUND2_COLOR);
    if (value()) {
        fl_color(active_r() ? FL_SELECTION_COLOR : fl_inactive(FL_SELECTION_COLOR));
        const int tx = bx + 3;
        const int tw = side - 6;
        const int d1 = tw / 3;
        const int d2 = tw - d1;
        int ty = by + (side + d2) / 2 - d1 - 2;
        for (int n = 0; n < 3; n++, ty++) {
            fl_line(tx, ty, tx + d1, ty + d1);
            fl_line(tx + d1, ty + d1, tx + tw - 1, ty + d1 - d2 + 1);
        }
    }
    draw_label(x() + side + 2 * dx, y(), w() - side - 2 * dx, h());
    if (Fl::focus() == this) draw_focus();
}

RadioButton::RadioButton(ControlSink& sink, int id, const PixelRect& r) : ButtonControl(sink, id, r) {
    box(FL_FLAT_BOX);
    type(FL_RADIO_BUTTON);
    callback([](Fl_Widget* w, void*) {
        auto* b = static_cast<RadioButton*>(w);
        b->sink_.Checked(b->id_, b->value() != 0);
    });
}

Edit::Edit(ControlSink& sink, int id, const PixelRect& r, bool digitsOnly)
    : Fl_Input(r.x, r.y, r.width, r.height), sink_(sink), id_(id), digitsOnly_(digitsOnly) {
    // Changes and the loss of focus are reported from handle(), after the
    // edit's rules have had their say.
    when(FL_WHEN_NEVER);
}

int Edit::handle(int event) {
    if (event == FL_FOCUS || event == FL_UNFOCUS) {
        int used = Fl_Input::handle(event);
        // Without a cursor, a read-only field shows its focus as the whole
        // text selected, ready to be copied.
        if (event == FL_FOCUS && used && readonly()) position(size(), 0);
        if (event == FL_FOCUS && used) sink_.Focused(id_);
        if (event == FL_UNFOCUS) sink_.Unfocused(id_);
        return used;
    }
    if (event == FL_PUSH && !FocusFirst(this)) return 1;
    const std::string before = value();
    const int cursor = position();
    const int anchor = mark();
    int used = Fl_Input::handle(event);
    std::string after = value();
    if (after == before) return used;
    if (auto kept = ConstrainEdit(before, static_cast<size_t>(cursor), static_cast<size_t>(anchor), after,
                                  sink_.LimitChars(id_), digitsOnly_)) {
        fl_beep();
        value(kept->text.c_str(), static_cast<int>(kept->text.size()));
        position(static_cast<int>(kept->cursor), static_cast<int>(kept->anchor));
        after = kept->text;
        if (after == before) return used;
    }
    sink_.TextChanged(id_, after);
    return used;
}

Choice::Choice(ControlSink& sink, int id, const PixelRect& r)
    : Fl_Choice(r.x, r.y, r.width, r.height), sink_(sink), id_(id) {
    callback([](Fl_Widget* w, void*) {
        auto* c = static_cast<Choice*>(w);
        c->sink_.Picked(c->id_, c->value());
    });
}

int Choice::handle(int event) {
    // Typed letters belong to the list, as they would to a combo box's edit
    // field: they pick the next entry starting with that letter and never
    // fire a '&' shortcut of another control.
    if (event == FL_KEYBOARD && Fl::focus() == this && Fl::event_text() &&
        (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) == 0) {
        const unsigned char typed = static_cast<unsigned char>(Fl::event_text()[0]);
        if (typed > ' ' && typed != 0x7f) {
            PickByLetter(typed);
            return 1;
        }
    }
    int used = Fl_Choice::handle(event);
    if (event == FL_FOCUS && used) sink_.Focused(id_);
    if (event == FL_UNFOCUS) sink_.Unfocused(id_);
    return used;
}

void Choice::PickByLetter(unsigned char letter) {
    auto folded = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const int count = size() - 1;  // without the terminator
    for (int step = 1; step <= count; ++step) {
        int i = ((value() < 0 ? -1 : value()) + step) % count;
        const char* text = menu()[i].label();
        if (text && folded(static_cast<unsigned char>(text[0])) == folded(letter)) {
            if (i != value()) {
                value(i);
                do_callback();
            }
            return;
        }
    }
}

Slider::Slider(ControlSink& sink, int id, const PixelRect& r)
    : Fl_Slider(r.x, r.y, r.width, r.height), sink_(sink), id_(id) {
    type(FL_HOR_NICE_SLIDER);
    box(FL_FLAT_BOX);
    bounds(0, 100);
    step(1);
    callback([](Fl_Widget* w, void*) {
        auto* s = static_cast<Slider*>(w);
        s->sink_.Moved(s->id_, static_cast<int>(s->value() + 0.5));
    });
}

int Slider::handle(int event) {
    int used = Fl_Slider::handle(event);
    if (event == FL_FOCUS && used) sink_.Focused(id_);
    if (event == FL_UNFOCUS) sink_.Unfocused(id_);
    return used;
}

GroupFrame::GroupFrame(const PixelRect& r, const char* caption) : Fl_Box(r.x, r.y, r.width, r.height) {
    copy_label(caption);
    box(FL_NO_BOX);
}

void GroupFrame::draw() {
    fl_font(labelfont(), labelsize());
    int textHeight = fl_height();
    int top = y() + textHeight / 2;
    // The frame runs through the middle of the caption's line.
    fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), color());
    int textWidth = 0, unused = 0;
    measure_label(textWidth, unused);
    int pad = textHeight / 4;
    int labelX = x() + textHeight / 2;
    fl_color(color());
    fl_rectf(labelX, y(), textWidth + 2 * pad, textHeight);
    draw_label(labelX + pad, y(), textWidth, textHeight, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

}  // namespace platform::fltk

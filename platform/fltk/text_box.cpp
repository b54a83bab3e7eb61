#include "platform/fltk/text_box.h"

#include <FL/Fl.H>

#include <cstdlib>
#include <cstring>

namespace platform::fltk {

TextBox::TextBox(int x, int y, int w, int h, bool framed) : Fl_Text_Display(x, y, w, h) {
    Fl_Text_Display::buffer(&storage);
    wrap_mode(WRAP_AT_BOUNDS, 0);
    box(framed ? FL_THIN_DOWN_BOX : FL_FLAT_BOX);
    color(FL_BACKGROUND_COLOR);
    hide_cursor();
}

void TextBox::text(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    storage.text(text.c_str());
}

int TextBox::Lines() const { return storage.length() == 0 ? 0 : count_lines(0, storage.length(), true) + 1; }

void TextBox::Copy() {
    // Both the clipboard and the primary selection, as terminals paste either.
    char* selected = storage.selected() ? storage.selection_text() : nullptr;
    const char* copied = selected && *selected ? selected : text_.c_str();
    const int length = static_cast<int>(std::strlen(copied));
    Fl::copy(copied, length, 1);
    Fl::copy(copied, length, 0);
    std::free(selected);
}

int TextBox::handle(int event) {
    // As a shortcut too: the dialog's button keeps the focus.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && (Fl::event_state() & FL_CTRL) &&
        (Fl::event_key() == 'c' || Fl::event_key() == FL_Insert)) {
        Copy();
        return 1;
    }
    return Fl_Text_Display::handle(event);
}

}  // namespace platform::fltk

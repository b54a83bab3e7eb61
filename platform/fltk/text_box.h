#pragma once
// A text the user can select and copy: a message, or what a test found.
// It wraps at blanks and inside a word too long for a line, scrolls when
// taller than its place, and Ctrl+C copies the selection, or with nothing
// selected the whole text as it was given.
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>

namespace platform::fltk {

// Built before the display and destroyed after it, which detaches itself
// from its buffer as it goes.
struct TextBoxBuffer {
    Fl_Text_Buffer storage;
};

class TextBox : private TextBoxBuffer, public Fl_Text_Display {
public:
    // `framed`: a sunken frame, else flat on the window's background.
    TextBox(int x, int y, int w, int h, bool framed);
    void text(const std::string& text);
    const std::string& text() const { return text_; }
    // The lines its text takes at its present width.
    int Lines() const;
    // The pixels of its frame and margins around the text, both sides together.
    static int HorizontalInset() { return 6; }
    static int VerticalInset() { return 2; }
    int handle(int event) override;

private:
    void Copy();

    std::string text_;
};

}  // namespace platform::fltk

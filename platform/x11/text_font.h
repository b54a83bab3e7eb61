#pragma once
// The fixed font the stamped text is drawn in: a font set so that UTF-8
// text draws right, the core "fixed" font when no font set can be made.
#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

class TextFont {
public:
    explicit TextFont(Display* display);
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;
    void Release();  // before the display closes

    int LineHeight() const { return ascent_ + descent_; }
    int Width(const std::string& text) const;
    // The rows drawing `text` may touch, from the line's top: its box and
    // its ink, which may reach past the box in some fonts.
    void Reach(const std::string& text, int* top, int* bottom) const;
    // Black on an opaque white box of the text's width and the line height,
    // top left at (x, y); `gc` keeps its colours.
    void Draw(Drawable drawable, GC gc, int x, int y, const std::string& text) const;

private:
    Display* display_;
    XFontSet fontSet_ = nullptr;
    XFontStruct* coreFont_ = nullptr;  // when there is no font set
    int ascent_ = 0;
    int descent_ = 0;
};

}  // namespace platform::x11

#pragma once
// Modal message boxes: the text, the icon the flags ask for (none, question
// mark, exclamation mark) and an OK button, captioned with the application
// title and laid out in dialog units like every other dialog.
#include "platform/fltk/display_scale.h"
#include "platform/message_box.h"

class Fl_Window;

namespace platform::fltk {

class FltkMessageBoxes : public MessageBoxes {
public:
    FltkMessageBoxes(const DialogFont& font, double scale) : font_(font), scale_(scale) {}
    // Boxes are centred over this window while it is shown.
    void SetOwner(Fl_Window* owner) { owner_ = owner; }
    int Show(const std::string& text, unsigned type = MB_OK) override;

private:
    DialogFont font_;
    double scale_;
    Fl_Window* owner_ = nullptr;
};

}  // namespace platform::fltk

#pragma once
// The program's modal loops (message boxes, the About box, the file
// chooser). A widget can tell that one ran while it handled an event.

class Fl_Window;

namespace platform::fltk {

class DialogView;

class ModalScope {
public:
    ModalScope() { ++runs(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    // Grows by one for every modal loop entered.
    static unsigned& runs() {
        static unsigned count = 0;
        return count;
    }
};

// Shows `view` modally, centred over `owner` (or the screen when it is
// null or hidden), and returns when the view has ended.
void RunModal(DialogView& view, Fl_Window* owner);

}  // namespace platform::fltk

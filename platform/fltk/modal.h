#pragma once
// The modal loop of the program's own boxes (message boxes, the About box).

class Fl_Window;

namespace platform::fltk {

class DialogView;

// Shows `view` modally, centred over `owner` (or the screen when it is
// null or hidden), and returns when the view has ended.
void RunModal(DialogView& view, Fl_Window* owner);

}  // namespace platform::fltk

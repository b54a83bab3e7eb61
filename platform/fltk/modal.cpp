#include "platform/fltk/modal.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>

#include "platform/fltk/dialog_view.h"

namespace platform::fltk {

void RunModal(DialogView& view, Fl_Window* owner) {
    // Back to the control that had the focus, as the X focus may come back
    // to the owner window anywhere.
    Fl_Widget_Tracker focus(Fl::focus());
    Fl_Window& w = view.window();
    int cx, cy;
    if (owner && owner->shown()) {
        cx = owner->x() + owner->w() / 2;
        cy = owner->y() + owner->h() / 2;
    } else {
        cx = Fl::x() + Fl::w() / 2;
        cy = Fl::y() + Fl::h() / 2;
    }
    w.position(std::max(0, cx - w.w() / 2), std::max(0, cy - w.h() / 2));
    w.set_modal();
    view.Show();
    while (!view.Ended() && w.shown()) Fl::wait();
    if (!view.Ended()) view.End();
    if (focus.exists() && focus.widget()->visible_r() && focus.widget()->active_r()) focus.widget()->take_focus();
}

}  // namespace platform::fltk

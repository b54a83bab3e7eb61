#pragma once
// The control panel's window: ending it, and the About box over it.
#include <memory>

#include "platform/fltk/dialog_view.h"
#include "platform/window_host.h"

class Fl_Image;

namespace platform::fltk {

class FltkWindowHost : public WindowHost {
public:
    FltkWindowHost(DialogView& panel, const DialogFont& font, double scale)
        : panel_(panel), font_(font), scale_(scale) {}
    void EndDialog(int result) override;
    void ShowAboutBox() override;
    void RunDialog(int templateId, DialogModel& model, const DialogHandlers& handlers) override;
    // The id EndDialog was given; 0 while the panel runs.
    int result() const { return result_; }

private:
    DialogView& panel_;
    DialogFont font_;
    double scale_;
    int result_ = 0;
};

// Puts a dialog's button at its bottom right, where GNOME and KDE put a
// dialog's buttons, below everything else; the window grows to hold it.
void PlaceButtonBottomRight(DialogView& view, int id);

// Builds the About box (template 100) and runs it modally over `owner`.
void RunAboutBox(const DialogFont& font, double scale, Fl_Window* owner);

}  // namespace platform::fltk

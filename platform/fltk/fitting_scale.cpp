#include "platform/fltk/fitting_scale.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <algorithm>
#include <cmath>

#include "dialog/dialog_model.h"
#include "platform/fltk/dialog_view.h"
#include "platform/fltk/display_scale.h"
#include "res/dialog_template.h"

namespace platform::fltk {

namespace {

constexpr double kStep = 0.125;
constexpr double kSmallest = 0.5;

// A window manager's frame: a title bar that grows with the scale on most
// desktops, thin borders.
PixelSize FrameAt(double scale) {
    return {static_cast<int>(std::ceil(8 * scale)), static_cast<int>(std::ceil(24 * scale + 16))};
}

// Each dialog built as it would show, never shown: its size is what the
// texts' fitting makes of it.
PixelSize LargestDialogAt(double scale) {
    const DialogFont font = DialogFontFor(scale);
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    PixelSize largest{0, 0};
    for (const res::DialogTemplate* t : res::AllDialogTemplates()) {
        DialogModel model;
        DialogView view(*t, model, font);
        largest.width = std::max(largest.width, view.window().w());
        largest.height = std::max(largest.height, view.window().h());
    }
    Fl_Group::current(current);
    return largest;
}

}  // namespace

double FittingScale(double wanted, int workWidth, int workHeight, PixelSize (*largestDialogAt)(double scale)) {
    for (double scale = wanted; scale > kSmallest; scale -= kStep) {
        const PixelSize dialog = largestDialogAt(scale), frame = FrameAt(scale);
        if (dialog.width + frame.width <= workWidth && dialog.height + frame.height <= workHeight) return scale;
    }
    return std::min(wanted, kSmallest);
}

double FittingScale(double wanted) {
    int x = 0, y = 0, width = 0, height = 0;
    Fl::screen_work_area(x, y, width, height);
    return FittingScale(wanted, width, height, LargestDialogAt);
}

}  // namespace platform::fltk

#include "platform/fltk/icons.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>

#include <cmath>

#include "res/dialog_template.h"
#include "res/icons/icon_128_16.xpm"
#include "res/icons/icon_128_32.xpm"
#include "res/icons/icon_128_48.xpm"
#include "res/icons/icon_128_64.xpm"
#include "res/icons/icon_129_16.xpm"
#include "res/icons/icon_129_32.xpm"
#include "res/icons/icon_exclamation_32.xpm"
#include "res/icons/icon_question_32.xpm"

namespace platform::fltk {

namespace {

const char* const* Xpm(int resource, int size) {
    if (resource == res::IDR_ABOUT_ICON) return size == 16 ? icon_128_16 : icon_128_32;
    return size == 16 ? icon_129_16 : icon_129_32;
}

// `scale` relative to the picture's own size.
std::unique_ptr<Fl_Image> Scaled(const char* const* xpm, double scale) {
    Fl_Pixmap pixmap(xpm);
    int side = static_cast<int>(std::lround(pixmap.w() * scale));
    if (side == pixmap.w()) return std::unique_ptr<Fl_Image>(pixmap.copy());
    return std::unique_ptr<Fl_Image>(pixmap.copy(side, side));
}

}  // namespace

std::unique_ptr<Fl_RGB_Image> ResourceIcon(int resource, int size) {
    Fl_Pixmap pixmap(Xpm(resource, size));
    return std::make_unique<Fl_RGB_Image>(&pixmap, FL_GRAY);
}

std::unique_ptr<Fl_Image> ScaledIcon(int resource, double scale) {
    // The About icon has pictures drawn for 144 and 192 dpi; the nearest is
    // scaled, so lines stay one design pixel wide instead of doubling.
    if (resource == res::IDR_ABOUT_ICON) {
        const double side = 32 * scale;
        if (side >= 56) return Scaled(icon_128_64, scale / 2.0);
        if (side >= 40) return Scaled(icon_128_48, scale / 1.5);
    }
    return Scaled(Xpm(resource, 32), scale);
}

std::unique_ptr<Fl_Image> ScaledIcon(IconPicture picture, double scale) {
    return Scaled(picture == IconPicture::Question ? icon_question_32 : icon_exclamation_32, scale);
}

}  // namespace platform::fltk

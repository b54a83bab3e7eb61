#pragma once
// The program's icons (drawn in res/icons), as FLTK images.
#include <memory>

class Fl_Image;
class Fl_RGB_Image;

namespace platform::fltk {

enum class IconPicture { Question, Exclamation };

// Icon resource 128 or 129 at 32 or 16 pixels, as the window manager takes it.
std::unique_ptr<Fl_RGB_Image> ResourceIcon(int resource, int size);
// Icon resource 128 or 129, or a message box icon, at 32 pixels times `scale`.
std::unique_ptr<Fl_Image> ScaledIcon(int resource, double scale);
std::unique_ptr<Fl_Image> ScaledIcon(IconPicture picture, double scale);

}  // namespace platform::fltk

#include "platform/fltk/toolkit_prefs.h"

#include <FL/Fl.H>

#include <cstdlib>


namespace platform::fltk {

void ReadToolkitOptionsFrom(const std::string& folder) {
    const char* home = std::getenv("HOME");
    const std::string saved = home ? home : "";
    setenv("HOME", folder.c_str(), 1);
    // Any option will do: the first reads them all, and they are kept.
    Fl::option(Fl::OPTION_VISIBLE_FOCUS);
    if (home) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace platform::fltk

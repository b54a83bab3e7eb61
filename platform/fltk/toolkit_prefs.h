#pragma once
// The toolkit reads its options from a preferences file under $HOME/.fltk
// the first time one is asked for, and writes the file there when it does
// not exist yet: at every start, a folder in the home that is not ours.
// Reading them once, early, with HOME pointing into our own settings
// folder keeps that file there.
#include <string>

namespace platform::fltk {

// Call in main before any thread starts (HOME is changed for a moment)
// and before the display is opened.
void ReadToolkitOptionsFrom(const std::string& folder);

}  // namespace platform::fltk

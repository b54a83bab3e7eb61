#pragma once
// What a save chooser does to the name the user picked, apart from the
// toolkit's dialog itself.
#include <string>

namespace platform {

// `extension` (".html") appended when the file name has none of its own.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);
// A wildcard pattern that matches whatever the case: "*.HTML" gives
// "*.[Hh][Tt][Mm][Ll]".
std::string CaseBlindPattern(const std::string& pattern);

}  // namespace platform

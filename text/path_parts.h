#pragma once
// The parts of a path as text, one way for every folder and file name we
// take apart.
#include <string>

namespace platform {

// The folder that holds the last part: "/srv/www/cam.html" is "/srv/www",
// "/cam.html" is "/", a bare "cam.html" is ".".
std::string FolderOf(const std::string& path);

// The same with its "/", to put a name after: "/srv/www/cam.html" is
// "/srv/www/", a bare "cam.html" is "".
std::string FolderWithSlash(const std::string& path);

// The last part: "/srv/www/cam.html" is "cam.html".
std::string BaseName(const std::string& path);

}  // namespace platform

#pragma once
// Where a file written at a path really goes when the path is a symbolic
// link: a page or image linked into a web root must stay a link, so its
// target is the file to replace.
#include <string>

namespace platform {

// Follows `path` through its chain of links to the first name that is not
// a link, or to the name a dangling link points at. A relative link target
// counts from the link's own folder. `path` itself when it is no link.
// False with errno ELOOP after too many links (a loop), or with the error
// of a link that cannot be read.
bool FollowLinks(const std::string& path, std::string* target);

}  // namespace platform

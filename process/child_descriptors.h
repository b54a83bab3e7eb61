#pragma once
// What a child process starts with: only its standard input, output and
// error. Whatever started us may have left descriptors open without
// close-on-exec (a session manager's, a terminal's), and so may a library
// of ours; none of them is a child's business.
#include <spawn.h>

namespace platform {

// Adds, after the actions already there, the closing of every descriptor
// above 2 in the child.
void CloseInheritedDescriptors(posix_spawn_file_actions_t* actions);

}  // namespace platform

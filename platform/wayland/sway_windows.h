#pragma once
// sway's windows as plain records, from its IPC tree: native Wayland ones
// by app id, XWayland ones by their X class, instance and window type.
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform::wayland {

// Every visible window of the tree, its rectangle (borders and title bar
// included) in its output's coordinates; false for an answer that is not
// sway's tree (no JSON, or JSON without its root node).
bool WindowsInTree(const std::string& json, std::vector<WindowRecord>* windows);

}  // namespace platform::wayland

#pragma once
// The focused window on sway, through its IPC socket ($SWAYSOCK): on
// wlroots the portal shares whole outputs, and a native Wayland window has
// no X window to look at.
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace platform::wayland {

// The focused window's content in the coordinates of its output; false when
// sway does not answer or no window has the focus.
bool SwayFocusedWindow(const std::string& socketPath, ClientArea* area);

// sway's GET_TREE answer; false when sway does not answer.
bool ReadSwayTree(const std::string& socketPath, std::string* json);
// sway's answer to an IPC message of `type` with no payload.
bool ReadSwayReply(const std::string& socketPath, uint32_t type, std::string* json);

// The same, from the tree sway gives as JSON (GET_TREE).
bool FocusedWindowInTree(const std::string& json, ClientArea* area);

}  // namespace platform::wayland

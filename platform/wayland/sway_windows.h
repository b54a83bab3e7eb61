#pragma once
// sway's windows as plain records, from its IPC tree: native Wayland ones
// by app id, XWayland ones by their X class, instance and window type.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform::wayland {

// Every visible window of the tree, its rectangle (borders and title bar
// included) in its output's coordinates; false for an answer that is not
// sway's tree (no JSON, or JSON without its root node). `ids` gets each
// window's node id (-1 when missing), in the same order.
bool WindowsInTree(const std::string& json, std::vector<WindowRecord>* windows,
                   std::vector<int64_t>* ids = nullptr);

// One reading of the tree: its windows and their node ids.
struct SwayReading {
    std::vector<WindowRecord> windows;
    std::vector<int64_t> ids;
};

// Every window of readings taken one after the other, and where a window
// moved from one reading to the next, the rectangle spanning both places
// too: a window dragged or thrown passes between them unread.
std::vector<WindowRecord> WindowsOfReadings(const std::vector<const SwayReading*>& readings);

}  // namespace platform::wayland

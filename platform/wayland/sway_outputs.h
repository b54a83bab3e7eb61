#pragma once
// sway's outputs (IPC GET_OUTPUTS): where each lies on the desktop, for a
// portal that shares an output without telling its place, and which output
// holds the focused window.
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform::wayland {

// The active outputs, their rectangles in desktop coordinates; false when
// sway does not answer.
bool SwayOutputs(const std::string& socketPath, std::vector<MonitorRecord>* outputs);
// The same, from GET_OUTPUTS' JSON.
bool OutputsInJson(const std::string& json, std::vector<MonitorRecord>* outputs);
// The name of the output that holds the focused window, from GET_TREE's
// JSON; empty when no window has the focus.
std::string FocusedWindowOutput(const std::string& treeJson);

// Which of `outputs` a stream of `width`x`height` shows: the one output of
// that size, or, where several have it, the one at the stream's position
// when the portal gave one. -1 when it cannot be told.
int MatchGrantedOutput(const std::vector<MonitorRecord>& outputs, int width, int height, bool hasPosition, int x, int y);

}  // namespace platform::wayland

#include "platform/wayland/shared_output.h"

#include <vector>

#include "platform/wayland/sway_outputs.h"

namespace platform::wayland {

namespace {

std::string SizeAt(const ClientArea& a) {
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " at " + std::to_string(a.x) + "," +
           std::to_string(a.y);
}

}  // namespace

void SharedOutput::Reset(const StreamPlace& stream, bool window) {
    *this = SharedOutput{};
    stream_ = stream;
    window_ = window;
}

std::string SharedOutput::Resolve(int frameWidth, int frameHeight, const std::string& swaySocket) {
    if (resolved_) return "";
    int width = stream_.hasSize ? stream_.width : frameWidth;
    int height = stream_.hasSize ? stream_.height : frameHeight;
    if (width <= 0 || height <= 0) return "";
    resolved_ = true;
    // A window source is the window alone: no output to name.
    if (window_) return "";
    std::vector<MonitorRecord> outputs;
    if (!swaySocket.empty() && SwayOutputs(swaySocket, &outputs)) {
        int found = MatchGrantedOutput(outputs, width, height, stream_.hasPosition, stream_.x, stream_.y);
        if (found >= 0) {
            output_ = outputs[static_cast<size_t>(found)];
            named_ = placed_ = true;
            return "The desktop shares " + output_.name + " \u00b7 " + SizeAt(output_.area);
        }
        unknownAmongMany_ = outputs.size() > 1;
        return "The desktop shares an output of " + std::to_string(width) + "x" + std::to_string(height) +
               "; sway has " + std::to_string(outputs.size()) + " outputs and which one it is cannot be told";
    }
    output_.area = ClientArea{stream_.x, stream_.y, width, height};
    if (stream_.hasPosition) {
        placed_ = true;
        return "The desktop shares a monitor of " + SizeAt(output_.area);
    }
    return "The desktop shares a screen of " + std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace platform::wayland

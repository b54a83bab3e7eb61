#pragma once
// The texts the image writers show.
#include <string>

namespace imagefile {

constexpr const char* kDepthMessage =
    "Cannot write image file!\nQuorvane supports 8, 16, 24 and\n32 bit color depths only";
constexpr const char* kBmpTooLargeMessage =
    "Cannot write image file!\nThe image is too large for a BMP file";
constexpr const char* kBadFrameMessage =
    "Cannot write image file!\nThe captured bitmap is damaged";

constexpr const char* kOutOfMemoryMessage =
    "Cannot write image file!\nNot enough memory for the image";

// The causes behind those messages, for the status line and the log.
constexpr const char* kDepthCause = "Quorvane supports 8, 16, 24 and 32 bit color depths only";
constexpr const char* kBmpTooLargeCause = "The image is too large for a BMP file";
constexpr const char* kBadFrameCause = "The captured bitmap is damaged";
constexpr const char* kOutOfMemoryCause = "Not enough memory for the image";

// "Unable to open file %s for writing" with the path in place of %s.
std::string OpenFailedMessage(const std::string& path);

}  // namespace imagefile

#pragma once
// Reading and writing the values that came after the panel's first ones.
// Each reads as found or missing (a missing value is never a failure of the
// load) and leaves its field alone when the stored bytes are not of its form.
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace settings {

// A 4-byte 0 or 1.
bool ReadSwitch(platform::Registry& registry, platform::HKEY key, const char* name, int32_t& field);
bool WriteSwitch(platform::Registry& registry, platform::HKEY key, const char* name, int32_t on);

// A 4-byte little-endian number, taken only from `least` to `most`.
bool ReadNumber(platform::Registry& registry, platform::HKEY key, const char* name, int32_t least, int32_t most,
                int32_t& field);
bool WriteNumber(platform::Registry& registry, platform::HKEY key, const char* name, int32_t value);

// A text, up to its first NUL.
bool ReadText(platform::Registry& registry, platform::HKEY key, const char* name, std::string& field);
bool WriteText(platform::Registry& registry, platform::HKEY key, const char* name, const std::string& text);

}  // namespace settings

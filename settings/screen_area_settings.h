#pragma once
// "Screen area" (REG_SZ) of the settings key: which part of the screen a
// whole-screen grab publishes. Missing or empty is the whole screen and no
// failure of the load; it is written only once the user chose one.
#include <string>

#include "platform/registry.h"

namespace settings {

constexpr const char* kScreenAreaValue = "Screen area";

// True when the value is there; `text` then holds it.
bool LoadScreenArea(platform::Registry& registry, platform::HKEY key, std::string* text);
bool SaveScreenArea(platform::Registry& registry, platform::HKEY key, const std::string& text);

}  // namespace settings

#pragma once
// "Encode changes only": a 4-byte switch of the settings key. Missing
// means off and is no failure of the load.
#include <cstdint>

#include "platform/registry.h"

namespace settings {

constexpr const char* kChangesOnlyValue = "Encode changes only";

// Reads the value when it is there (true); only a 4-byte 0 or 1 changes `on`.
bool LoadChangesOnly(platform::Registry& registry, platform::HKEY key, int32_t& on);
bool SaveChangesOnly(platform::Registry& registry, platform::HKEY key, int32_t on);

}  // namespace settings

#pragma once
// The desktop's screen-cast grant, kept as REG_SZ "Portal token" in the
// settings key. It is not one of the record's values: a missing or
// unreadable one means empty and adds nothing to the load's failure code.
#include <string>

#include "platform/registry.h"

namespace settings {

constexpr const char* kPortalTokenValue = "Portal token";

std::string LoadPortalToken(platform::Registry& registry, platform::HKEY key);
// Written and flushed at once: a grant lost means a new question next time.
bool StorePortalToken(platform::Registry& registry, platform::HKEY key, const std::string& token);

}  // namespace settings

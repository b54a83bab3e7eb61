#include "settings/changes_settings.h"

namespace settings {

using platform::ERROR_SUCCESS;

bool LoadChangesOnly(platform::Registry& registry, platform::HKEY key, int32_t& on) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t count = sizeof bytes;
    if (registry.RegQueryValueExA(key, kChangesOnlyValue, bytes, &count) != ERROR_SUCCESS) return false;
    if (count == 4 && !bytes[1] && !bytes[2] && !bytes[3] && bytes[0] <= 1) on = bytes[0];
    return true;
}

bool SaveChangesOnly(platform::Registry& registry, platform::HKEY key, int32_t on) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(on ? 1 : 0), 0, 0, 0};
    return registry.RegSetValueExA(key, kChangesOnlyValue, platform::REG_BINARY, bytes, sizeof bytes) ==
           ERROR_SUCCESS;
}

}  // namespace settings

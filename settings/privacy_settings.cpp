#include "settings/privacy_settings.h"

#include <vector>

namespace settings {

namespace {

using platform::ERROR_SUCCESS;

// Only a 4-byte 0 or 1 counts; anything else leaves the field alone.
bool ReadSwitch(platform::Registry& registry, platform::HKEY key, const char* name, int32_t& field) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t count = sizeof bytes;
    if (registry.RegQueryValueExA(key, name, bytes, &count) != ERROR_SUCCESS) return false;
    if (count == 4 && !bytes[1] && !bytes[2] && !bytes[3] && bytes[0] <= 1) field = bytes[0];
    return true;
}

bool WriteSwitch(platform::Registry& registry, platform::HKEY key, const char* name, int32_t on) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(on ? 1 : 0), 0, 0, 0};
    return registry.RegSetValueExA(key, name, platform::REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
}

}  // namespace

bool LoadPrivacySettings(platform::Registry& registry, platform::HKEY key, PrivacySettings& s) {
    bool found = ReadSwitch(registry, key, "Pause when locked", s.pauseWhenLocked);
    found = ReadSwitch(registry, key, "Hide notifications", s.hideNotifications) || found;
    uint32_t size = 0;
    if (registry.RegQueryValueExA(key, "Hidden windows", nullptr, &size) == ERROR_SUCCESS) {
        std::vector<uint8_t> bytes(size + 1u, 0);
        if (registry.RegQueryValueExA(key, "Hidden windows", bytes.data(), &size) == ERROR_SUCCESS) {
            size_t length = 0;
            while (length < size && bytes[length] != 0) ++length;
            s.hiddenWindows.assign(reinterpret_cast<const char*>(bytes.data()), length);
            found = true;
        }
    }
    return found;
}

bool SavePrivacySettings(platform::Registry& registry, platform::HKEY key, const PrivacySettings& s) {
    return WriteSwitch(registry, key, "Pause when locked", s.pauseWhenLocked) &&
           registry.RegSetValueExA(key, "Hidden windows", platform::REG_SZ,
                                   reinterpret_cast<const uint8_t*>(s.hiddenWindows.c_str()),
                                   static_cast<uint32_t>(s.hiddenWindows.size())) == ERROR_SUCCESS &&
           WriteSwitch(registry, key, "Hide notifications", s.hideNotifications);
}

}  // namespace settings

#include "settings/extra_value.h"

#include <vector>

namespace settings {

using platform::ERROR_SUCCESS;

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

bool ReadNumber(platform::Registry& registry, platform::HKEY key, const char* name, int32_t least, int32_t most,
                int32_t& field) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t count = sizeof bytes;
    if (registry.RegQueryValueExA(key, name, bytes, &count) != ERROR_SUCCESS) return false;
    if (count != 4) return true;
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                               static_cast<uint32_t>(bytes[2]) << 16 |
                                               static_cast<uint32_t>(bytes[3]) << 24);
    if (value >= least && value <= most) field = value;
    return true;
}

bool WriteNumber(platform::Registry& registry, platform::HKEY key, const char* name, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    return registry.RegSetValueExA(key, name, platform::REG_BINARY, bytes, sizeof bytes) == ERROR_SUCCESS;
}

bool ReadText(platform::Registry& registry, platform::HKEY key, const char* name, std::string& field) {
    uint32_t size = 0;
    if (registry.RegQueryValueExA(key, name, nullptr, &size) != ERROR_SUCCESS) return false;
    std::vector<uint8_t> bytes(size + 1u, 0);
    if (registry.RegQueryValueExA(key, name, bytes.data(), &size) != ERROR_SUCCESS) return false;
    size_t length = 0;
    while (length < size && bytes[length] != 0) ++length;
    field.assign(reinterpret_cast<const char*>(bytes.data()), length);
    return true;
}

bool WriteText(platform::Registry& registry, platform::HKEY key, const char* name, const std::string& text) {
    return registry.RegSetValueExA(key, name, platform::REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                                   static_cast<uint32_t>(text.size())) == ERROR_SUCCESS;
}

}  // namespace settings

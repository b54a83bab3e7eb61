#include "settings/watch_settings.h"

#include <vector>

namespace settings {

namespace {

using platform::ERROR_SUCCESS;

// A 4-byte little-endian number from `least` to `most`; anything else
// leaves the field alone.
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

}  // namespace

bool LoadWatchSettings(platform::Registry& registry, platform::HKEY key, WatchSettings& s) {
    bool found = ReadNumber(registry, key, "Warn when blank", 0, 1, s.warnWhenBlank);
    found = ReadNumber(registry, key, "Warn when unchanged", 0, kMostUnchangedMinutes, s.unchangedMinutes) || found;
    found = ReadText(registry, key, "Ping address", s.pingAddress) || found;
    found = ReadText(registry, key, "Metrics file", s.metricsFile) || found;
    return found;
}

bool SaveWatchSettings(platform::Registry& registry, platform::HKEY key, const WatchSettings& s) {
    bool ok = WriteNumber(registry, key, "Warn when blank", s.warnWhenBlank ? 1 : 0);
    ok = WriteNumber(registry, key, "Warn when unchanged", s.unchangedMinutes) && ok;
    ok = WriteText(registry, key, "Ping address", s.pingAddress) && ok;
    ok = WriteText(registry, key, "Metrics file", s.metricsFile) && ok;
    return ok;
}

}  // namespace settings

#include "settings/schedule_settings.h"

#include <vector>

namespace settings {

namespace {

using platform::ERROR_SUCCESS;

bool ReadNumber(platform::Registry& registry, platform::HKEY key, const char* name, int32_t& field) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t count = sizeof bytes;
    if (registry.RegQueryValueExA(key, name, bytes, &count) != ERROR_SUCCESS) return false;
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                               static_cast<uint32_t>(bytes[2]) << 16 |
                                               static_cast<uint32_t>(bytes[3]) << 24);
    if (count == 4 && value >= 0) field = value;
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

bool LoadScheduleSettings(platform::Registry& registry, platform::HKEY key, ScheduleSettings& s) {
    bool found = ReadText(registry, key, "Publish hours", s.publishHours);
    found = ReadText(registry, key, "Archive folder", s.archiveFolder) || found;
    found = ReadNumber(registry, key, "Archive minutes", s.archiveMinutes) || found;
    found = ReadNumber(registry, key, "Keep archive days", s.keepArchiveDays) || found;
    found = ReadNumber(registry, key, "Keep archive MB", s.keepArchiveMB) || found;
    return found;
}

bool SaveScheduleSettings(platform::Registry& registry, platform::HKEY key, const ScheduleSettings& s) {
    return WriteText(registry, key, "Publish hours", s.publishHours) &&
           WriteText(registry, key, "Archive folder", s.archiveFolder) &&
           WriteNumber(registry, key, "Archive minutes", s.archiveMinutes) &&
           WriteNumber(registry, key, "Keep archive days", s.keepArchiveDays) &&
           WriteNumber(registry, key, "Keep archive MB", s.keepArchiveMB);
}

}  // namespace settings

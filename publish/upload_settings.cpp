#include "publish/upload_settings.h"

#include <vector>

namespace publish {

namespace {

using platform::ERROR_SUCCESS;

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

bool LoadUploadSettings(platform::Registry& registry, platform::HKEY key, UploadSettings& s) {
    // Without an address the others mean nothing, and the store is not asked
    // again (it may be waiting for a lock each time).
    if (!ReadText(registry, key, "Upload URL", s.url)) return false;
    uint8_t on[4] = {0, 0, 0, 0};
    uint32_t count = sizeof on;
    // Only a 4-byte value of 0 or 1 turns uploads on or off.
    if (registry.RegQueryValueExA(key, "Upload on", on, &count) == ERROR_SUCCESS && count == 4 && !on[1] &&
        !on[2] && !on[3] && on[0] <= 1)
        s.on = on[0];
    ReadText(registry, key, "Upload region", s.region);
    ReadText(registry, key, "Upload endpoint", s.endpoint);
    ReadText(registry, key, "Upload profile", s.profile);
    ReadText(registry, key, "Upload CA file", s.caFile);
    ReadText(registry, key, "Public address", s.publicUrl);
    return true;
}

bool SaveUploadSettings(platform::Registry& registry, platform::HKEY key, const UploadSettings& s) {
    const uint8_t on[4] = {static_cast<uint8_t>(s.on ? 1 : 0), 0, 0, 0};
    return WriteText(registry, key, "Upload URL", s.url) &&
           registry.RegSetValueExA(key, "Upload on", platform::REG_BINARY, on, sizeof on) == ERROR_SUCCESS &&
           WriteText(registry, key, "Upload region", s.region) &&
           WriteText(registry, key, "Upload endpoint", s.endpoint) &&
           WriteText(registry, key, "Upload profile", s.profile) && WriteText(registry, key, "Upload CA file", s.caFile) &&
           (s.publicUrl.empty() || WriteText(registry, key, "Public address", s.publicUrl));
}

}  // namespace publish

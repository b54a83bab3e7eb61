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

// Only a 4-byte value of 0 or 1 counts; anything else leaves `field` alone.
void ReadSwitch(platform::Registry& registry, platform::HKEY key, const char* name, int32_t& field) {
    uint8_t on[4] = {0, 0, 0, 0};
    uint32_t count = sizeof on;
    if (registry.RegQueryValueExA(key, name, on, &count) == ERROR_SUCCESS && count == 4 && !on[1] && !on[2] &&
        !on[3] && on[0] <= 1)
        field = on[0];
}

bool WriteSwitch(platform::Registry& registry, platform::HKEY key, const char* name, int32_t field) {
    const uint8_t on[4] = {static_cast<uint8_t>(field ? 1 : 0), 0, 0, 0};
    return registry.RegSetValueExA(key, name, platform::REG_BINARY, on, sizeof on) == ERROR_SUCCESS;
}

}  // namespace

bool LoadUploadSettings(platform::Registry& registry, platform::HKEY key, UploadSettings& s) {
    // A local page may keep a page of all PCs with no uploads at all.
    ReadSwitch(registry, key, "Fleet page", s.fleet);
    // Without an address the others mean nothing, and the store is not asked
    // again (it may be waiting for a lock each time).
    if (!ReadText(registry, key, "Upload URL", s.url)) return false;
    ReadSwitch(registry, key, "Upload on", s.on);
    ReadText(registry, key, "Upload region", s.region);
    ReadText(registry, key, "Upload endpoint", s.endpoint);
    ReadText(registry, key, "Upload profile", s.profile);
    ReadText(registry, key, "Upload CA file", s.caFile);
    ReadText(registry, key, "Public address", s.publicUrl);
    return true;
}

bool SaveUploadSettings(platform::Registry& registry, platform::HKEY key, const UploadSettings& s) {
    // Every value is set even after a failure: in the save's batch, the
    // batch's end decides what is stored, so no value is left behind.
    bool ok = WriteText(registry, key, "Upload URL", s.url);
    ok &= WriteSwitch(registry, key, "Upload on", s.on);
    ok &= WriteText(registry, key, "Upload region", s.region);
    ok &= WriteText(registry, key, "Upload endpoint", s.endpoint);
    ok &= WriteText(registry, key, "Upload profile", s.profile);
    ok &= WriteText(registry, key, "Upload CA file", s.caFile);
    ok &= WriteSwitch(registry, key, "Fleet page", s.fleet);
    if (!s.publicUrl.empty()) ok &= WriteText(registry, key, "Public address", s.publicUrl);
    return ok;
}

}  // namespace publish

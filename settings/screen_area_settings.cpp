#include "settings/screen_area_settings.h"

#include <vector>

namespace settings {

bool LoadScreenArea(platform::Registry& registry, platform::HKEY key, std::string* text) {
    uint32_t size = 0;
    if (registry.RegQueryValueExA(key, kScreenAreaValue, nullptr, &size) != platform::ERROR_SUCCESS) return false;
    std::vector<uint8_t> bytes(size + 1u, 0);
    if (registry.RegQueryValueExA(key, kScreenAreaValue, bytes.data(), &size) != platform::ERROR_SUCCESS)
        return false;
    size_t length = 0;
    while (length < size && bytes[length] != 0) ++length;
    text->assign(reinterpret_cast<const char*>(bytes.data()), length);
    return true;
}

bool SaveScreenArea(platform::Registry& registry, platform::HKEY key, const std::string& text) {
    return registry.RegSetValueExA(key, kScreenAreaValue, platform::REG_SZ,
                                   reinterpret_cast<const uint8_t*>(text.c_str()),
                                   static_cast<uint32_t>(text.size())) == platform::ERROR_SUCCESS;
}

}  // namespace settings

#include "settings/portal_token.h"

#include <vector>

namespace settings {

std::string LoadPortalToken(platform::Registry& registry, platform::HKEY key) {
    uint32_t size = 0;
    if (registry.RegQueryValueExA(key, kPortalTokenValue, nullptr, &size) != platform::ERROR_SUCCESS)
        return {};
    std::vector<uint8_t> bytes(size + 1);
    if (registry.RegQueryValueExA(key, kPortalTokenValue, bytes.data(), &size) != platform::ERROR_SUCCESS)
        return {};
    std::string token(bytes.begin(), bytes.begin() + size);
    // A terminating zero is not part of the text.
    while (!token.empty() && token.back() == '\0') token.pop_back();
    return token;
}

bool StorePortalToken(platform::Registry& registry, platform::HKEY key, const std::string& token) {
    const auto* data = reinterpret_cast<const uint8_t*>(token.c_str());
    if (registry.RegSetValueExA(key, kPortalTokenValue, platform::REG_SZ, data,
                                static_cast<uint32_t>(token.size())) != platform::ERROR_SUCCESS)
        return false;
    return registry.RegFlushKey(key) == platform::ERROR_SUCCESS;
}

}  // namespace settings

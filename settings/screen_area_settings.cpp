#include "settings/screen_area_settings.h"

#include "settings/extra_value.h"

namespace settings {

bool LoadScreenArea(platform::Registry& registry, platform::HKEY key, std::string* text) {
    return ReadText(registry, key, kScreenAreaValue, *text);
}

bool SaveScreenArea(platform::Registry& registry, platform::HKEY key, const std::string& text) {
    return WriteText(registry, key, kScreenAreaValue, text);
}

}  // namespace settings

#include "settings/privacy_settings.h"

#include "settings/extra_value.h"

namespace settings {

bool LoadPrivacySettings(platform::Registry& registry, platform::HKEY key, PrivacySettings& s) {
    bool found = ReadSwitch(registry, key, "Pause when locked", s.pauseWhenLocked);
    found = ReadSwitch(registry, key, "Hide notifications", s.hideNotifications) || found;
    found = ReadText(registry, key, "Hidden windows", s.hiddenWindows) || found;
    return found;
}

bool SavePrivacySettings(platform::Registry& registry, platform::HKEY key, const PrivacySettings& s) {
    return WriteSwitch(registry, key, "Pause when locked", s.pauseWhenLocked) &&
           WriteText(registry, key, "Hidden windows", s.hiddenWindows) &&
           WriteSwitch(registry, key, "Hide notifications", s.hideNotifications);
}

}  // namespace settings

#pragma once
// The privacy values of the settings key. A missing one means off or
// empty and is no failure of the load.
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace settings {

struct PrivacySettings {
    int32_t pauseWhenLocked = 0;  // 1: publish the paused frame while the screen is locked
    std::string hiddenWindows;    // "Hide windows:" patterns, `;` between them
    int32_t hideNotifications = 0;

    bool operator==(const PrivacySettings& o) const {
        return pauseWhenLocked == o.pauseWhenLocked && hiddenWindows == o.hiddenWindows &&
               hideNotifications == o.hideNotifications;
    }
    bool operator!=(const PrivacySettings& o) const { return !(*this == o); }
};

// Reads the values that are there; the others keep their value. True when
// any was there.
bool LoadPrivacySettings(platform::Registry& registry, platform::HKEY key, PrivacySettings& s);
// Writes all three; false at the first write that failed.
bool SavePrivacySettings(platform::Registry& registry, platform::HKEY key, const PrivacySettings& s);

}  // namespace settings

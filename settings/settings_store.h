#pragma once
// Loading and saving the settings record through the registry.
#include <cstdint>
#include <functional>

#include "platform/message_box.h"
#include "platform/registry.h"
#include "settings/grab_settings.h"

namespace settings {

constexpr const char* kSettingsSubKey = "Software\\.1k4r3";

// The two handles and their flags, alive from construction to Close.
struct StoreState {
    platform::HKEY root = 0;
    bool rootKeyOpen = false;
    platform::HKEY key = 0;
    bool settingsKeyOpen = false;
};

// Opens the key and loads the record, or applies the factory defaults (and
// on a first run saves them at once).
void OpenSettingsKey(platform::Registry& registry, StoreState& store, GrabSettings& s,
                     platform::MessageBoxes& boxes);
// The load failure code, 0 when every value was read; shows its message.
int32_t LoadSettings(platform::Registry& registry, platform::HKEY key, GrabSettings& s,
                     platform::MessageBoxes& boxes);
// Values of other parts of the program, set in the save's batch; false
// when any could not be set.
using MoreValues = std::function<bool(platform::Registry& registry, platform::HKEY key)>;
// Writes every value, and `more`'s, in one batch; shows its message when
// any write failed.
void SaveSettings(platform::Registry& registry, platform::HKEY key, const GrabSettings& s,
                  platform::MessageBoxes& boxes, const MoreValues& more = {});
// The Close path's store steps: save, flush, close both handles.
void SaveAndCloseSettingsKey(platform::Registry& registry, StoreState& store, const GrabSettings& s,
                             platform::MessageBoxes& boxes, const MoreValues& more = {});

}  // namespace settings

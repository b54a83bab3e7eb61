#include "settings/settings_store.h"

namespace settings {

// Placeholder until the store lands: factory defaults, nothing saved.
void OpenSettingsKey(platform::Registry&, StoreState& store, GrabSettings& s, platform::MessageBoxes&) {
    store = StoreState{};
    SetFactoryDefaults(s);
}

int32_t LoadSettings(platform::Registry&, platform::HKEY, GrabSettings&, platform::MessageBoxes&) { return 0; }

void SaveSettings(platform::Registry&, platform::HKEY, const GrabSettings&, platform::MessageBoxes&) {}

void SaveAndCloseSettingsKey(platform::Registry&, StoreState& store, const GrabSettings&,
                             platform::MessageBoxes&) {
    store = StoreState{};
}

}  // namespace settings

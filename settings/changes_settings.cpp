#include "settings/changes_settings.h"

#include "settings/extra_value.h"

namespace settings {

bool LoadChangesOnly(platform::Registry& registry, platform::HKEY key, int32_t& on) {
    return ReadSwitch(registry, key, kChangesOnlyValue, on);
}

bool SaveChangesOnly(platform::Registry& registry, platform::HKEY key, int32_t on) {
    return WriteSwitch(registry, key, kChangesOnlyValue, on);
}

}  // namespace settings

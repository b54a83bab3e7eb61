#include "settings/watch_settings.h"

#include "settings/extra_value.h"

namespace settings {

bool LoadWatchSettings(platform::Registry& registry, platform::HKEY key, WatchSettings& s) {
    bool found = ReadNumber(registry, key, "Warn when blank", 0, 1, s.warnWhenBlank);
    found = ReadNumber(registry, key, "Warn when unchanged", 0, kMostUnchangedMinutes, s.unchangedMinutes) || found;
    found = ReadText(registry, key, "Ping address", s.pingAddress) || found;
    found = ReadText(registry, key, "Metrics file", s.metricsFile) || found;
    return found;
}

bool SaveWatchSettings(platform::Registry& registry, platform::HKEY key, const WatchSettings& s) {
    bool ok = WriteNumber(registry, key, "Warn when blank", s.warnWhenBlank ? 1 : 0);
    ok = WriteNumber(registry, key, "Warn when unchanged", s.unchangedMinutes) && ok;
    ok = WriteText(registry, key, "Ping address", s.pingAddress) && ok;
    ok = WriteText(registry, key, "Metrics file", s.metricsFile) && ok;
    return ok;
}

}  // namespace settings

#include "settings/schedule_settings.h"

#include <cstdint>
#include <limits>

#include "settings/extra_value.h"

namespace settings {

namespace {

constexpr int32_t kMost = std::numeric_limits<int32_t>::max();

}  // namespace

bool LoadScheduleSettings(platform::Registry& registry, platform::HKEY key, ScheduleSettings& s) {
    bool found = ReadText(registry, key, "Publish hours", s.publishHours);
    found = ReadText(registry, key, "Archive folder", s.archiveFolder) || found;
    found = ReadNumber(registry, key, "Archive minutes", 0, kMost, s.archiveMinutes) || found;
    found = ReadNumber(registry, key, "Keep archive days", 0, kMost, s.keepArchiveDays) || found;
    found = ReadNumber(registry, key, "Keep archive MB", 0, kMost, s.keepArchiveMB) || found;
    return found;
}

bool SaveScheduleSettings(platform::Registry& registry, platform::HKEY key, const ScheduleSettings& s) {
    return WriteText(registry, key, "Publish hours", s.publishHours) &&
           WriteText(registry, key, "Archive folder", s.archiveFolder) &&
           WriteNumber(registry, key, "Archive minutes", s.archiveMinutes) &&
           WriteNumber(registry, key, "Keep archive days", s.keepArchiveDays) &&
           WriteNumber(registry, key, "Keep archive MB", s.keepArchiveMB);
}

}  // namespace settings

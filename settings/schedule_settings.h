#pragma once
// The publishing hours and the archive's values of the settings key. A
// missing one keeps its default (off, or the archive's usual limits) and is
// no failure of the load.
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace settings {

struct ScheduleSettings {
    std::string publishHours;   // "Mon-Fri 08:00-18:00; Sat 09:00-13:00"; empty: always
    std::string archiveFolder;  // empty: no archive
    int32_t archiveMinutes = 1;  // at most one picture per that many minutes; 0: every image
    int32_t keepArchiveDays = 30;  // 0: for ever
    int32_t keepArchiveMB = 0;     // 0: no size cap

    bool operator==(const ScheduleSettings& o) const {
        return publishHours == o.publishHours && archiveFolder == o.archiveFolder &&
               archiveMinutes == o.archiveMinutes && keepArchiveDays == o.keepArchiveDays &&
               keepArchiveMB == o.keepArchiveMB;
    }
    bool operator!=(const ScheduleSettings& o) const { return !(*this == o); }
};

// Reads the values that are there; the others keep their value. True when
// any was there. A number that is not 4 bytes, or is negative, is left alone.
bool LoadScheduleSettings(platform::Registry& registry, platform::HKEY key, ScheduleSettings& s);
// Writes all five; false at the first write that failed.
bool SaveScheduleSettings(platform::Registry& registry, platform::HKEY key, const ScheduleSettings& s);

}  // namespace settings

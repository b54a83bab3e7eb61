#pragma once
// The watching values of the settings key: the blank and unchanged
// warnings, the ping address and the metrics file. A missing one means off
// or empty and is no failure of the load.
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace settings {

// The longest "Warn when unchanged" the dialog takes: a week.
constexpr int32_t kMostUnchangedMinutes = 7 * 24 * 60;

struct WatchSettings {
    int32_t warnWhenBlank = 0;      // 1: a picture of one colour is warned of
    int32_t unchangedMinutes = 0;   // a picture the same this long is warned of; 0 off
    std::string pingAddress;        // asked after each cycle; empty for none
    std::string metricsFile;        // rewritten after each cycle; empty for none

    // Any of them on: the status file is written whatever the page style.
    bool Any() const { return warnWhenBlank || unchangedMinutes > 0 || !pingAddress.empty() || !metricsFile.empty(); }
    bool operator==(const WatchSettings& o) const {
        return warnWhenBlank == o.warnWhenBlank && unchangedMinutes == o.unchangedMinutes &&
               pingAddress == o.pingAddress && metricsFile == o.metricsFile;
    }
    bool operator!=(const WatchSettings& o) const { return !(*this == o); }
};

// Reads the values that are there; the others keep their value. A value of
// the wrong size or out of range is left alone. True when any was there.
bool LoadWatchSettings(platform::Registry& registry, platform::HKEY key, WatchSettings& s);
// Writes all four; false when a write failed.
bool SaveWatchSettings(platform::Registry& registry, platform::HKEY key, const WatchSettings& s);

}  // namespace settings

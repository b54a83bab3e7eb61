#pragma once
// The part of the screen a whole-screen grab publishes: all of it, one
// monitor by its name, or a region in desktop pixels. Decided here from
// plain monitor records; the backend only copies the rectangle it is given.
#include <string>
#include <vector>

#include "platform/screen.h"

namespace grab {

struct ScreenArea {
    enum class Kind { Whole, Monitor, Region };
    Kind kind = Kind::Whole;
    std::string monitor;          // Kind::Monitor: the monitor's name
    platform::ClientArea region;  // Kind::Region: in desktop pixels
};

constexpr const char* kMonitorPrefix = "monitor:";
constexpr const char* kRegionPrefix = "region:";

// "" is the whole screen; "monitor:NAME"; "region:X,Y,W,H". False with a
// message naming the value when it cannot be used.
bool ParseScreenArea(const std::string& text, ScreenArea* area, std::string* error);
// The value that stands for `area`.
std::string ScreenAreaText(const ScreenArea& area);
// "DP-1 · 1920x1080 at 0,0", "(primary)" after the primary one.
std::string MonitorLabel(const platform::MonitorRecord& monitor);

// False with the message when a region lies wholly outside `screen` (its
// size known at Start on X11).
bool RegionOnScreen(const ScreenArea& area, const std::string& text, const platform::ClientArea& screen,
                    std::string* error);

// What one capture takes.
struct AreaChoice {
    platform::ClientArea rect;  // in the source's coordinates, inside it
    // Not empty: nothing of the screen may be published; the paused frame
    // with these words stands in.
    std::string pausedWords;
    // Not empty: the region was cut to fit the screen; told once.
    std::string clipped;
    // The monitor taken (name and its size), for the status file.
    std::string monitorName;
    int monitorWidth = 0, monitorHeight = 0;
};

// `source` is the whole-screen source's area as the backend gives it,
// `monitors` the monitors in its coordinates (none known: `listed` false),
// `place` where the source lies on the desktop (`placed` false: unknown,
// the source's own coordinates are the desktop's).
struct AreaSources {
    platform::ClientArea source;
    bool listed = false;
    std::vector<platform::MonitorRecord> monitors;
    bool placed = false;
    platform::ClientArea place;
    // The monitors are what the desktop granted (Wayland), not all there are:
    // another name means the user shared another one.
    bool granted = false;
};

AreaChoice ChooseArea(const ScreenArea& wanted, const AreaSources& sources);

// The paused frame's words for a monitor that is not there.
std::string MonitorMissingWords(const std::string& name);

}  // namespace grab

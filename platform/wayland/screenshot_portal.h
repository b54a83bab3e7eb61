#pragma once
// A still picture of the screen from the Screenshot portal, for a cast that
// sends no frames (some portals send the first only after the screen
// changes). Asked for without interaction, but some desktops put a question
// first all the same: an answer that takes longer than `answerWithinMs` is
// given up and its dialog closed.
#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::wayland {

struct StillPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // width * 4 bytes a row
};

// False with `error` set when the portal has no Screenshot interface,
// refuses, answers too late, or its file cannot be read. The portal's file
// is removed.
bool TakePortalScreenshot(GDBusConnection* connection, const std::string& parentWindow,
                          const std::atomic<bool>& stop, int answerWithinMs, StillPicture* picture,
                          std::string* error);

// A PNG file as BGRA rows.
bool LoadPng(const std::string& path, StillPicture* picture, std::string* error);

}  // namespace platform::wayland

#pragma once
// What the published picture must not show: the rules for hidden windows,
// the areas they cover, and the paused frame that stands in for the screen.
#include <string>
#include <vector>

#include "pixels/bitmap.h"
#include "platform/screen.h"

namespace grab {

// One "Hide windows:" pattern: shell-style, case-insensitive.
struct HidePattern {
    enum class Field { Any, Class, Instance, Title };
    Field field = Field::Any;
    std::string pattern;
};

struct HideRules {
    std::vector<HidePattern> patterns;
    bool notifications = false;
    bool Active() const { return notifications || !patterns.empty(); }
};

// "class:firefox; title:*Bitwarden*; keepassxc": `;` separates, blanks
// around a pattern are not part of it, empty ones are dropped. A bare
// pattern matches the class, the instance or the title.
HideRules ParseHideRules(const std::string& text, bool notifications);
bool Matches(const HideRules& rules, const platform::WindowRecord& window);
// The areas to cover: every matching window, and the popups of a
// matching window's client, in the records' coordinates.
std::vector<platform::ClientArea> HiddenAreas(const HideRules& rules,
                                              const std::vector<platform::WindowRecord>& windows);
// A matching window has the focus: a foreground grab would publish it.
bool ForegroundHidden(const HideRules& rules, const std::vector<platform::WindowRecord>& windows);

// The paused frame's colour: dark, plain, in no picture by chance.
constexpr uint8_t kPausedRed = 0x1c, kPausedGreen = 0x24, kPausedBlue = 0x30;

// The pixel value of an RGB colour in the bitmap's format (the palette's
// nearest entry at 8 bits); false for a format without one.
bool PixelValue(const platform::BitmapDescription& d, const platform::Palette& palette, uint8_t red,
                uint8_t green, uint8_t blue, uint32_t* value);
// Paints `areas` (in screen coordinates) with the paused colour on the rows
// of a bitmap holding what the screen showed at `captured`. False when the
// bitmap has no writable rows or a format without that colour: then the
// picture must not be published.
bool CoverAreas(platform::Bitmap& bitmap, const platform::Palette& palette, const platform::ClientArea& captured,
                const std::vector<platform::ClientArea>& areas);

// The words a paused frame shows.
constexpr const char* kLockedWords = "Paused: the screen is locked";
constexpr const char* kRequestWords = "Paused by request";
constexpr const char* kHiddenFocusWords = "Paused: a hidden window has the focus";
constexpr const char* kUncoverableWords = "Paused: hidden windows cannot be covered";
constexpr const char* kUnlistedWords = "Paused: the windows could not be listed";

}  // namespace grab

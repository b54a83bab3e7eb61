#pragma once
// Which windows the published picture must not show: the "Hide windows:"
// patterns, the windows they match, and the areas those cover (a hidden
// window's popups and the places it left a moment ago with it).
#include <string>
#include <vector>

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
// The areas to cover, in the records' coordinates: every matching window
// and the popups of a matching window's client, each where it is and where
// it was a moment ago, and the recent places of windows gone before their
// names were known.
std::vector<platform::ClientArea> HiddenAreas(const HideRules& rules,
                                              const std::vector<platform::WindowRecord>& windows);
// A matching window has the focus: a foreground grab would publish it.
bool ForegroundHidden(const HideRules& rules, const std::vector<platform::WindowRecord>& windows);

}  // namespace grab

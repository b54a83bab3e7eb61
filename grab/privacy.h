#pragma once
// What the published picture must not show: the rules for hidden windows
// (hide_rules.h), the covers painted over them (cover.h), and the words of
// the paused frame that stands in for the screen.
#include "grab/cover.h"
#include "grab/hide_rules.h"

namespace grab {

// The words a paused frame shows.
constexpr const char* kLockedWords = "Paused: the screen is locked";
constexpr const char* kRequestWords = "Paused by request";
constexpr const char* kHiddenFocusWords = "Paused: a hidden window has the focus";
constexpr const char* kUncoverableWords = "Paused: hidden windows cannot be covered";
constexpr const char* kUnlistedWords = "Paused: the windows could not be listed";

}  // namespace grab

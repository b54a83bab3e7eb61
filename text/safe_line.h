#pragma once
// Text from anywhere (a server's error body, a settings value, a file name)
// made fit for the log, the status line and a notification: one line of
// valid UTF-8 that no terminal or journal viewer takes as a command.
#include <cstddef>
#include <string>

namespace platform {

constexpr size_t kSafeLineLimit = 1000;

// Control characters (C0, DEL, C1) become "\xNN", bytes that are not UTF-8
// become U+FFFD, and text longer than `limit` bytes is cut at a character
// boundary and ends in "…". Text that is already safe comes back unchanged.
std::string SafeLine(const std::string& text, size_t limit = kSafeLineLimit);

// True when `text` is valid UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text);

}  // namespace platform

#pragma once
// The rules an edit applies to what the user types or pastes: a limit in
// characters (UTF-8) and, for some edits, digits only. The view lets the
// toolkit apply a change and then asks what to keep.
#include <optional>
#include <string>

namespace platform {

struct EditText {
    std::string text;
    // Byte offsets: the cursor and the other end of the selection (equal
    // when nothing is selected).
    size_t cursor = 0;
    size_t anchor = 0;
};

// `before` with its cursor and selection anchor (byte offsets, either order)
// became `after`. Returns nothing when `after` may stand; otherwise what to
// show instead: an insertion clipped to the room left, or `before` with its
// selection as it was when a digits-only edit got anything but digits, so
// the next key still replaces the selection. A change that does not grow
// the text past the limit always stands, so an over-long text set by the
// program can still be shortened.
std::optional<EditText> ConstrainEdit(const std::string& before, size_t cursor, size_t anchor,
                                      const std::string& after, int limitChars, bool digitsOnly);

}  // namespace platform

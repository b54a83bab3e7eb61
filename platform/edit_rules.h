#pragma once
// The rules an edit applies to what the user types or pastes: a limit in
// characters (UTF-8) and, for some edits, digits only. The view lets the
// toolkit apply a change and then asks what to keep.
#include <optional>
#include <string>

namespace platform {

struct EditText {
    std::string text;
    size_t cursor = 0;  // byte offset
};

// `before` with its selection [selFrom, selTo) (byte offsets, either order)
// became `after`. Returns nothing when `after` may stand; otherwise the text
// to show instead: an insertion clipped to the room left, or `before` when
// a digits-only edit got anything but digits. A change that does not grow
// the text past the limit always stands, so an over-long text set by the
// program can still be shortened.
std::optional<EditText> ConstrainEdit(const std::string& before, size_t selFrom, size_t selTo,
                                      const std::string& after, int limitChars, bool digitsOnly);

}  // namespace platform

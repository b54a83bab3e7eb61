#include "dialog/edit_rules.h"

#include <algorithm>

#include "dialog/dialog_model.h"

namespace platform {

namespace {

bool AllDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<EditText> ConstrainEdit(const std::string& before, size_t cursor, size_t anchor,
                                      const std::string& after, int limitChars, bool digitsOnly) {
    cursor = std::min(cursor, before.size());
    anchor = std::min(anchor, before.size());
    const size_t a = std::min(cursor, anchor);
    const size_t b = std::max(cursor, anchor);
    const EditText unchanged{before, cursor, anchor};
    const std::string head = before.substr(0, a);
    const std::string tail = before.substr(b);
    bool within = limitChars <= 0 || Utf8Length(after) <= static_cast<size_t>(limitChars) ||
                  Utf8Length(after) <= Utf8Length(before);

    // The usual change: the selection replaced by something.
    bool replaced = after.size() >= head.size() + tail.size() && after.compare(0, a, head) == 0 &&
                    after.compare(after.size() - tail.size(), tail.size(), tail) == 0;
    if (!replaced) {
        if (within && (!digitsOnly || AllDigits(after))) return std::nullopt;
        return unchanged;
    }
    std::string inserted = after.substr(a, after.size() - head.size() - tail.size());
    if (digitsOnly && !AllDigits(inserted)) return unchanged;
    if (within) return std::nullopt;
    size_t kept = Utf8Length(head) + Utf8Length(tail);
    size_t room = kept < static_cast<size_t>(limitChars) ? limitChars - kept : 0;
    std::string clipped = Utf8Prefix(inserted, room);
    return EditText{head + clipped + tail, a + clipped.size(), a + clipped.size()};
}

}  // namespace platform

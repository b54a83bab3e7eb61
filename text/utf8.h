#pragma once
// UTF-8 decoding one step at a time, as browsers decode a page.
#include <cstddef>
#include <cstdint>
#include <string>

namespace webpage {

// One step of UTF-8 decoding at s[i]: the bytes it takes and, when they form
// a valid sequence, its code point. An invalid sequence takes its longest
// prefix that could still have begun a valid one (at least one byte), so a
// cut-short character gives one replacement, as browsers decode it.
struct Utf8Step {
    size_t length;
    bool valid;
    uint32_t code;
};

Utf8Step DecodeUtf8(const std::string& s, size_t i);

}  // namespace webpage

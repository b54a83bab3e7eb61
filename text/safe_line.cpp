#include "text/safe_line.h"

#include <cstdint>

namespace platform {

namespace {

// The length of the UTF-8 sequence at `i` and its code point; 0 when the
// bytes there are not one.
size_t Utf8At(const std::string& text, size_t i, uint32_t* codePoint) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length;
    uint32_t value, least;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return length;
}

}  // namespace

bool IsUtf8(const std::string& text) {
    uint32_t codePoint;
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8At(text, i, &codePoint);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string SafeLine(const std::string& text, size_t limit) {
    static const char* hex = "0123456789ABCDEF";
    static const std::string kEllipsis = "\xE2\x80\xA6", kReplacement = "\xEF\xBF\xBD";
    std::string out;
    size_t fits = 0;  // the length of `out` up to the last whole character that leaves room for "…"
    for (size_t i = 0; i < text.size() && out.size() <= limit;) {
        uint32_t codePoint = 0;
        size_t n = Utf8At(text, i, &codePoint);
        if (!n) {
            out += kReplacement;
            n = 1;
        } else if (codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0)) {
            out += {'\\', 'x', hex[(codePoint >> 4) & 15], hex[codePoint & 15]};
        } else {
            out.append(text, i, n);
        }
        i += n;
        if (out.size() + kEllipsis.size() <= limit) fits = out.size();
    }
    if (out.size() > limit) out = out.substr(0, fits) + kEllipsis;
    return out;
}

}  // namespace platform

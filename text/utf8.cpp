#include "text/utf8.h"

namespace webpage {

Utf8Step DecodeUtf8(const std::string& s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t need;
    unsigned char low = 0x80, high = 0xbf;  // the range allowed for the second byte
    uint32_t code;
    if (lead >= 0xc2 && lead <= 0xdf) {
        need = 2, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        need = 3, code = lead & 0x0f;
        if (lead == 0xe0) low = 0xa0;   // overlong
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        need = 4, code = lead & 0x07;
        if (lead == 0xf0) low = 0x90;   // overlong
        if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
        return {1, false, 0};
    }
    for (size_t k = 1; k < need; ++k) {
        if (i + k >= s.size()) return {k, false, 0};
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return {k, false, 0};
        code = (code << 6) | (next & 0x3f);
    }
    return {need, true, code};
}

}  // namespace webpage

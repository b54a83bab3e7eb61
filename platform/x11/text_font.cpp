#include "platform/x11/text_font.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <clocale>
#include <cstring>

namespace platform::x11 {

namespace {

// The misc-fixed faces cover most of Unicode in xfonts-base; the others
// catch servers that lack the semicondensed one. No wider wildcard: it
// pulls in 16-pixel CJK faces, and the line grows to their height.
constexpr const char* kFontPattern =
    "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-*-*,"
    "-misc-fixed-medium-r-normal--13-*-*-*-*-*-*-*,"
    "-*-fixed-medium-r-*--13-*-*-*-*-*-*-*,"
    "fixed";

bool IsUtf8Locale() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name && (std::strstr(name, "UTF-8") || std::strstr(name, "utf8"));
}

// The font set takes its character sets from LC_CTYPE: in the C locale it
// would only cover Latin-1. Our texts are UTF-8 throughout.
void EnsureUtf8Locale() {
    if (IsUtf8Locale()) return;
    if (std::setlocale(LC_CTYPE, "") && IsUtf8Locale()) return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
}

}  // namespace

TextFont::TextFont(Display* display) : display_(display) {
    EnsureUtf8Locale();
    if (XSupportsLocale()) {
        char** missing = nullptr;
        int missingCount = 0;
        char* defaultString = nullptr;
        fontSet_ = XCreateFontSet(display_, kFontPattern, &missing, &missingCount, &defaultString);
        if (missing) XFreeStringList(missing);
    }
    if (fontSet_) {
        // The box Xutf8DrawImageString fills is this tall.
        XFontSetExtents* extents = XExtentsOfFontSet(fontSet_);
        ascent_ = -extents->max_logical_extent.y;
        descent_ = extents->max_logical_extent.height - ascent_;
        return;
    }
    coreFont_ = XLoadQueryFont(display_, "fixed");
    if (coreFont_) {
        ascent_ = coreFont_->ascent;
        descent_ = coreFont_->descent;
    }
}

void TextFont::Release() {
    if (fontSet_) XFreeFontSet(display_, fontSet_);
    if (coreFont_) XFreeFont(display_, coreFont_);
    fontSet_ = nullptr;
    coreFont_ = nullptr;
}

int TextFont::Width(const std::string& text) const {
    int length = static_cast<int>(text.size());
    if (fontSet_) {
        XRectangle ink, logical;
        Xutf8TextExtents(fontSet_, text.data(), length, &ink, &logical);
        return logical.width;
    }
    if (coreFont_) return XTextWidth(coreFont_, text.data(), length);
    return 0;
}

void TextFont::Reach(const std::string& text, int* top, int* bottom) const {
    int length = static_cast<int>(text.size());
    *top = 0;
    *bottom = LineHeight();
    if (fontSet_) {
        XRectangle ink, logical;
        Xutf8TextExtents(fontSet_, text.data(), length, &ink, &logical);
        // Relative to the baseline, which lies `ascent_` below the top.
        *top = std::min({*top, ascent_ + ink.y, ascent_ + logical.y});
        *bottom = std::max({*bottom, ascent_ + ink.y + ink.height, ascent_ + logical.y + logical.height});
    } else if (coreFont_) {
        int direction = 0, fontAscent = 0, fontDescent = 0;
        XCharStruct overall{};
        XTextExtents(coreFont_, text.data(), length, &direction, &fontAscent, &fontDescent, &overall);
        *top = std::min(*top, ascent_ - std::max<int>(overall.ascent, fontAscent));
        *bottom = std::max(*bottom, ascent_ + std::max<int>(overall.descent, fontDescent));
    }
}

void TextFont::Draw(Drawable drawable, GC gc, int x, int y, const std::string& text) const {
    int length = static_cast<int>(text.size());
    if (fontSet_) {
        Xutf8DrawImageString(display_, drawable, fontSet_, gc, x, y + ascent_, text.data(), length);
    } else if (coreFont_) {
        XSetFont(display_, gc, coreFont_->fid);
        XDrawImageString(display_, drawable, gc, x, y + ascent_, text.data(), length);
    }
}

}  // namespace platform::x11

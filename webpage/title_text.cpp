#include "webpage/title_text.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "text/utf8.h"

namespace webpage {

namespace {

// Phrasing elements that are valid inside a heading with no attribute.
const char* const kKeptElements[] = {"abbr", "b",    "bdi", "br",   "cite", "code", "del", "dfn",
                                     "em",   "i",    "ins", "kbd",  "mark", "q",    "s",   "samp",
                                     "small", "span", "strong", "sub", "sup", "u",  "var", "wbr"};
const char* const kVoidElements[] = {"br", "wbr"};
// Attributes kept on those elements: any value is valid for them.
const char* const kKeptAttributes[] = {"class", "title", "lang"};
// Named references kept as typed; other names could be unknown to a browser.
const char* const kKnownReferences[] = {"amp",  "lt",     "gt",    "quot",  "apos",  "nbsp", "copy",
                                        "reg",  "trade",  "hellip", "mdash", "ndash", "laquo", "raquo",
                                        "euro", "pound",  "yen",   "cent",  "deg",   "middot", "bull",
                                        "times", "divide", "plusmn", "sect", "para",  "larr", "rarr",
                                        "uarr", "darr",   "hearts", "lsquo", "rsquo", "ldquo", "rdquo"};

template <size_t N>
bool In(const char* const (&names)[N], const std::string& name) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A code point a document may hold as text: no controls but white space,
// no noncharacters, no surrogates.
bool Allowed(uint32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    if (c >= 0x7f && c < 0xa0) return false;
    if (c >= 0xd800 && c < 0xe000) return false;
    if (c >= 0xfdd0 && c <= 0xfdef) return false;
    if ((c & 0xfffe) == 0xfffe) return false;
    return c <= 0x10ffff;
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The length of a character reference at s[i] (which is '&') that any
// browser reads the same, 0 when there is none.
size_t ReferenceLength(const std::string& s, size_t i) {
    size_t end = s.find(';', i);
    if (end == std::string::npos || end - i > 12) return 0;
    std::string body = s.substr(i + 1, end - i - 1);
    if (body.size() >= 2 && body[0] == '#') {
        bool hex = body[1] == 'x' || body[1] == 'X';
        std::string digits = body.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 6) return 0;
        for (char c : digits)
            if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
                return 0;
        uint32_t code = static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
        return Allowed(code) && code != '\r' ? end - i + 1 : 0;
    }
    return In(kKnownReferences, body) ? end - i + 1 : 0;
}

struct Tag {
    size_t length = 0;  // 0: no tag begins here
    bool closing = false;
    std::string name;   // lower case
    std::string attributes;  // the kept ones, each as ` name="value"`
};

std::string EscapedText(const std::string& text, bool quotes);

// A tag at s[i] (which is '<'): '<', an optional '/', a letter, and
// everything up to the next '>' outside a quoted value.
Tag ReadTag(const std::string& s, size_t i) {
    Tag tag;
    size_t p = i + 1;
    if (p < s.size() && s[p] == '/') tag.closing = true, ++p;
    if (p >= s.size() || !IsAsciiAlpha(s[p])) return tag;
    size_t nameStart = p;
    while (p < s.size() && !IsSpace(s[p]) && s[p] != '>' && s[p] != '/') ++p;
    tag.name = Lower(s.substr(nameStart, p - nameStart));
    while (p < s.size() && s[p] != '>') {
        if (IsSpace(s[p]) || s[p] == '/') {
            ++p;
            continue;
        }
        size_t attrStart = p;
        while (p < s.size() && !IsSpace(s[p]) && s[p] != '>' && s[p] != '=' && s[p] != '/') ++p;
        std::string attr = Lower(s.substr(attrStart, p - attrStart));
        std::string value;
        while (p < s.size() && IsSpace(s[p])) ++p;
        if (p < s.size() && s[p] == '=') {
            ++p;
            while (p < s.size() && IsSpace(s[p])) ++p;
            if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                size_t close = s.find(s[p], p + 1);
                if (close == std::string::npos) return Tag{};
                value = s.substr(p + 1, close - p - 1);
                p = close + 1;
            } else {
                size_t valueStart = p;
                while (p < s.size() && !IsSpace(s[p]) && s[p] != '>') ++p;
                value = s.substr(valueStart, p - valueStart);
            }
        }
        if (!attr.empty() && In(kKeptAttributes, attr) && tag.attributes.find(" " + attr + "=") == std::string::npos)
            tag.attributes += " " + attr + "=\"" + EscapedText(value, true) + "\"";
    }
    if (p >= s.size()) return Tag{};
    tag.length = p + 1 - i;
    return tag;
}

// Text with '<', '>' and stray '&' escaped, references kept, and every
// character a document may not hold replaced.
std::string EscapedText(const std::string& text, bool quotes) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '&') {
            size_t reference = ReferenceLength(text, i);
            if (reference) {
                out.append(text, i, reference);
                i += reference;
            } else {
                out += "&amp;";
                ++i;
            }
        } else if (c == '<') {
            out += "&lt;", ++i;
        } else if (c == '>') {
            out += "&gt;", ++i;
        } else if (c == '"' && quotes) {
            out += "&quot;", ++i;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            out += Allowed(static_cast<unsigned char>(c)) ? c : ' ';
            ++i;
        } else {
            Utf8Step step = DecodeUtf8(text, i);
            AppendUtf8(out, step.valid && Allowed(step.code) ? step.code : 0xfffd);
            i += step.length;
        }
    }
    return out;
}

// Walks the typed text: each tag goes to `onTag`, each run of text is
// appended escaped.
template <typename OnTag>
std::string Walk(const std::string& typed, OnTag onTag) {
    std::string out, text;
    for (size_t i = 0; i < typed.size();) {
        Tag tag = typed[i] == '<' ? ReadTag(typed, i) : Tag{};
        if (!tag.length) {
            text += typed[i++];
            continue;
        }
        out += EscapedText(text, false);
        text.clear();
        onTag(out, tag);
        i += tag.length;
    }
    return out + EscapedText(text, false);
}

}  // namespace

std::string HeadingMarkup(const std::string& typed) {
    std::vector<std::string> open;
    std::string out = Walk(typed, [&open](std::string& out, const Tag& tag) {
        if (!In(kKeptElements, tag.name)) return;
        if (In(kVoidElements, tag.name)) {
            if (!tag.closing) out += "<" + tag.name + ">";
            return;
        }
        if (!tag.closing) {
            out += "<" + tag.name + tag.attributes + ">";
            open.push_back(tag.name);
            return;
        }
        // An end tag closes what was opened after its element; one with no
        // element open is dropped.
        size_t at = open.size();
        while (at > 0 && open[at - 1] != tag.name) --at;
        if (at == 0) return;
        while (open.size() >= at) {
            out += "</" + open.back() + ">";
            open.pop_back();
        }
    });
    while (!open.empty()) {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

std::string TitleText(const std::string& typed) {
    return Walk(typed, [](std::string&, const Tag&) {});
}

std::string AttributeText(const std::string& text) { return EscapedText(text, true); }

}  // namespace webpage

#include "platform/registry/registry_text.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "platform/registry.h"

namespace platform {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct Line {
    std::string_view text;
    bool ended;  // false: the file stops inside this line
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        Line line{text.substr(0, nl), nl != std::string_view::npos};
        if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

// A quoted text at s[pos]; only \\ and \" are escapes. Leaves pos past the
// closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (++pos >= s.size() || (s[pos] != '\\' && s[pos] != '"')) return false;
            c = s[pos];
        }
        out += c;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Up to `maxDigits` hex digits making up all of `s`.
bool ParseHexNumber(std::string_view s, size_t maxDigits, uint32_t& out) {
    if (s.empty() || s.size() > maxDigits) return false;
    out = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// "01,ab,ff"; empty is no bytes.
bool ParseHexBytes(std::string_view list, std::vector<uint8_t>& out) {
    out.clear();
    list = Trim(list);
    if (list.empty()) return true;
    for (;;) {
        size_t comma = list.find(',');
        uint32_t byte;
        if (!ParseHexNumber(Trim(list.substr(0, comma)), 2, byte)) return false;
        out.push_back(static_cast<uint8_t>(byte));
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// The file may stop without a last line end (editors that leave it off).
// What is left must then show it is whole: a hex list's last byte has both
// digits, a dword all eight, a text its closing quote. A list cut at a comma
// ("01,00" of "01,00,00,00") still passes; shorter fixed-size values only
// lose high-order bytes.
bool LastTokenWhole(std::string_view list, size_t digits) {
    list = Trim(list);
    size_t comma = list.rfind(',');
    return list.empty() || Trim(list.substr(comma == std::string_view::npos ? 0 : comma + 1)).size() == digits;
}

// A hex list may go on over indented lines, each before ending in "\".
bool ReadHexList(std::string_view first, bool firstEnded, const std::vector<Line>& lines, size_t& next,
                 std::vector<uint8_t>& out) {
    std::string list(Trim(first));
    bool ended = firstEnded;
    while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        if (!ended || next >= lines.size() || lines[next].text.empty() || !IsBlank(lines[next].text[0]))
            return false;
        const Line& more = lines[next++];
        ended = more.ended;
        list += Trim(more.text);
    }
    return (ended || LastTokenWhole(list, 2)) && ParseHexBytes(list, out);
}

// What follows "name"=.
bool ParseData(std::string_view data, bool ended, const std::vector<Line>& lines, size_t& next, RegValue& v) {
    if (!data.empty() && data[0] == '"') {
        size_t pos = 0;
        std::string text;
        if (!ReadQuoted(data, pos, text) || pos != data.size()) return false;
        v.type = REG_SZ;
        v.bytes.assign(text.begin(), text.end());
        return true;
    }
    if (StartsWithNoCase(data, "hex:")) {
        v.type = REG_BINARY;
        return ReadHexList(data.substr(4), ended, lines, next, v.bytes);
    }
    if (StartsWithNoCase(data, "hex(")) {
        size_t close = data.find("):");
        if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), 8, v.type))
            return false;
        return ReadHexList(data.substr(close + 2), ended, lines, next, v.bytes);
    }
    if (StartsWithNoCase(data, "dword:")) {
        uint32_t n;
        if (!ParseHexNumber(data.substr(6), 8, n) || (!ended && data.size() != 14)) return false;
        v.type = REG_DWORD;
        v.bytes = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                   static_cast<uint8_t>(n >> 24)};
        return true;
    }
    return false;
}

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = Lower(c);
    return out;
}

// Names seen so far, so a large file parses in linear time.
struct KeyIndex {
    std::unordered_map<std::string, size_t> keys;
    std::vector<std::unordered_map<std::string, size_t>> values;  // per key
};

size_t AddKey(RegDocument& doc, KeyIndex& index, std::string_view name) {
    auto [it, added] = index.keys.emplace(Folded(name), doc.keys.size());
    if (added) {
        doc.keys.push_back(RegKey{std::string(name), {}});
        index.values.emplace_back();
    }
    return it->second;
}

void AddValue(RegDocument& doc, KeyIndex& index, size_t key, RegValue v) {
    std::vector<RegValue>& values = doc.keys[key].values;
    auto [it, added] = index.values[key].emplace(Folded(v.name), values.size());
    if (added) {
        values.push_back(std::move(v));
        return;
    }
    // A name given twice: the later line wins, in the earlier place.
    RegValue& old = values[it->second];
    v.name = old.name;
    old = std::move(v);
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string HexList(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Valid UTF-8 with no control byte: it reads back exactly between quotes.
bool IsPlainText(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        uint8_t c = bytes[i++];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return false;
            continue;
        }
        size_t more;
        uint32_t cp, min;
        if ((c & 0xe0) == 0xc0) {
            more = 1, cp = c & 0x1f, min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            more = 2, cp = c & 0x0f, min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            more = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i < more) return false;
        for (; more; --more) {
            uint8_t b = bytes[i++];
            if ((b & 0xc0) != 0x80) return false;
            cp = cp << 6 | (b & 0x3f);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    }
    return true;
}

std::string FormatData(const RegValue& v) {
    if (v.type == REG_SZ && IsPlainText(v.bytes))
        return Quote(std::string_view(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size()));
    if (v.type == REG_BINARY) return "hex:" + HexList(v.bytes);
    char head[24];
    if (v.type == REG_DWORD && v.bytes.size() == 4) {
        uint32_t n = v.bytes[0] | v.bytes[1] << 8 | v.bytes[2] << 16 | static_cast<uint32_t>(v.bytes[3]) << 24;
        std::snprintf(head, sizeof head, "dword:%08x", n);
        return head;
    }
    std::snprintf(head, sizeof head, "hex(%x):", v.type);
    return head + HexList(v.bytes);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

RegKey* FindKey(RegDocument& doc, std::string_view name) {
    for (RegKey& key : doc.keys)
        if (EqualNoCase(key.name, name)) return &key;
    return nullptr;
}

RegValue* FindValue(RegKey& key, std::string_view name) {
    for (RegValue& v : key.values)
        if (EqualNoCase(v.name, name)) return &v;
    return nullptr;
}

RegDocument ParseRegistryText(std::string_view text) {
    RegDocument doc;
    if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
    const std::vector<Line> lines = SplitLines(text);
    KeyIndex index;
    bool sawHeader = false;
    constexpr size_t kNoKey = SIZE_MAX;  // before any key, or under a damaged key line
    size_t current = kNoKey;
    size_t next = 0;
    while (next < lines.size()) {
        const Line& line = lines[next++];
        std::string_view t = Trim(line.text);
        if (t.empty()) continue;
        if (!sawHeader) {
            sawHeader = true;
            if (t == "REGEDIT4") continue;
            doc.damaged = true;
        }
        if (t[0] == ';') continue;  // a comment
        if (t[0] == '[') {
            current = kNoKey;
            // The values under a key line that cannot be read belong to no
            // known key: they are lost with it.
            if (t.size() < 3 || t.back() != ']' || t[1] == '-') {
                doc.damaged = true;
                continue;
            }
            current = AddKey(doc, index, t.substr(1, t.size() - 2));
            continue;
        }
        RegValue v;
        size_t pos = 0;
        if (t[0] == '@') {
            pos = 1;
        } else if (!ReadQuoted(t, pos, v.name)) {
            doc.damaged = true;
            continue;
        }
        while (pos < t.size() && IsBlank(t[pos])) ++pos;
        bool ok = pos < t.size() && t[pos] == '=';
        if (ok) ok = ParseData(Trim(t.substr(pos + 1)), line.ended, lines, next, v);
        if (!ok) {
            v.readable = false;
            v.type = 0;
            v.bytes.clear();
            doc.damaged = true;
        }
        if (current == kNoKey) {
            doc.damaged = true;
            continue;
        }
        AddValue(doc, index, current, std::move(v));
    }
    return doc;
}

std::string FormatRegistryText(const RegDocument& doc) {
    std::string out = "REGEDIT4\n";
    for (const RegKey& key : doc.keys) {
        out += "\n[" + key.name + "]\n";
        for (const RegValue& v : key.values) {
            if (!v.readable) continue;
            out += v.name.empty() ? std::string("@") : Quote(v.name);
            out += '=' + FormatData(v) + '\n';
        }
    }
    return out;
}

}  // namespace platform

#pragma once
// The REGEDIT4 text of a settings file, parsed into keys and values and
// written back. Pure functions of bytes: no files here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr uint32_t REG_DWORD = 4;

struct RegValue {
    std::string name;  // "" is the key's default value, written "@"
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    bool readable = true;  // false: its line could not be parsed
};

struct RegKey {
    std::string name;  // full path, "HKEY_USERS\Software\..."
    std::vector<RegValue> values;
};

struct RegDocument {
    std::vector<RegKey> keys;
    bool damaged = false;  // some line could not be parsed
};

// Never fails: a line that cannot be parsed marks the document damaged and
// either makes its value unreadable (when its name can be read) or is lost.
RegDocument ParseRegistryText(std::string_view text);
// The file text; unreadable values are left out.
std::string FormatRegistryText(const RegDocument& doc);

// Key and value names compare as the registry does: ASCII case ignored.
bool SameName(std::string_view a, std::string_view b);
RegKey* FindKey(RegDocument& doc, std::string_view name);
RegValue* FindValue(RegKey& key, std::string_view name);

}  // namespace platform

#include "settings/settings_store.h"

#include <cstdio>
#include <type_traits>
#include <vector>

namespace settings {

using platform::HKEY;
using platform::Registry;

namespace {

// Failure bits of the load: size query, then data.
constexpr int32_t kLoadTitleSize = 2, kLoadTitle = 4;
constexpr int32_t kLoadPathSize = 8, kLoadPath = 16;
constexpr int32_t kLoadCaptionSize = 256, kLoadCaption = 512;
constexpr int32_t kLoadAddText = 1024, kLoadTextPosition = 2048, kLoadDateStamp = 4096;
constexpr int32_t kLoadFormat = 8192, kLoadSize = 16384, kLoadForeground = 32768;
constexpr int32_t kLoadRateCount = 65536, kLoadRateUnit = 131072, kLoadQuality = 262144;
// The thirteen bits of the save together.
constexpr int32_t kAllSaveBits = 131042;

// A text value at its stored length, ended early by a NUL. Both bits are
// added when the size cannot be had, since there is then nothing to read.
int32_t ReadText(Registry& registry, HKEY key, const char* name, int32_t sizeBit, int32_t dataBit,
                 std::string& field) {
    uint32_t size = 0;
    if (registry.RegQueryValueExA(key, name, nullptr, &size) != platform::ERROR_SUCCESS)
        return sizeBit + dataBit;
    // One byte more, so the buffer is never empty and the text can be ended.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1, 0);
    uint32_t count = size;
    if (registry.RegQueryValueExA(key, name, buffer.data(), &count) != platform::ERROR_SUCCESS)
        return dataBit;
    size_t length = 0;
    while (length < count && buffer[length] != 0) ++length;
    field.assign(reinterpret_cast<const char*>(buffer.data()), length);
    return 0;
}

// The field is the buffer: a longer stored value fails and leaves it, a
// shorter one replaces only its low-order bytes.
template <typename Int>
int32_t ReadFixed(Registry& registry, HKEY key, const char* name, int32_t bit, Int& field) {
    uint8_t bytes[sizeof(Int)];
    auto bits = static_cast<std::make_unsigned_t<Int>>(field);
    for (size_t i = 0; i < sizeof(Int); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    uint32_t count = sizeof(Int);
    if (registry.RegQueryValueExA(key, name, bytes, &count) != platform::ERROR_SUCCESS) return bit;
    bits = 0;
    for (size_t i = sizeof(Int); i-- > 0;) bits = static_cast<decltype(bits)>(bits << 8 | bytes[i]);
    field = static_cast<Int>(bits);
    return 0;
}

int32_t WriteText(Registry& registry, HKEY key, const char* name, uint32_t type, const std::string& text,
                  int32_t bit) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.c_str());
    bool ok = registry.RegSetValueExA(key, name, type, data, static_cast<uint32_t>(text.size())) ==
              platform::ERROR_SUCCESS;
    return ok ? 0 : bit;
}

template <typename Int>
int32_t WriteFixed(Registry& registry, HKEY key, const char* name, Int value, int32_t bit) {
    uint8_t bytes[sizeof(Int)];
    auto bits = static_cast<std::make_unsigned_t<Int>>(value);
    for (size_t i = 0; i < sizeof(Int); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    bool ok = registry.RegSetValueExA(key, name, platform::REG_BINARY, bytes, sizeof(Int)) ==
              platform::ERROR_SUCCESS;
    return ok ? 0 : bit;
}

std::string WithCode(const char* format, int32_t code) {
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<int>(code));
    return text;
}

// Sets every value of the record, inside a batch the caller holds; the
// failure code of the thirteen.
int32_t WriteSettingsValues(Registry& registry, HKEY key, const GrabSettings& s) {
    using platform::REG_BINARY;
    using platform::REG_SZ;
    int32_t code = 0;
    code += WriteText(registry, key, "Edit Title", REG_SZ, s.pageTitle, 2);
    code += WriteText(registry, key, "Pathname", REG_SZ, s.pagePath, 32);
    code += WriteFixed(registry, key, "Add text", s.addText, 64);
    code += WriteFixed(registry, key, "User pos", s.textPosition, 128);
    code += WriteFixed(registry, key, "DateStamp", s.addDateStamp, 256);
    code += WriteText(registry, key, "Password", REG_BINARY, s.captionText, 512);
    code += WriteFixed(registry, key, "User format", s.imageFormat, 1024);
    code += WriteFixed(registry, key, "User size", s.imageSize, 2048);
    code += WriteFixed(registry, key, "User fore", s.grabForeground, 4096);
    code += WriteFixed(registry, key, "User freq", s.rateCount, 8192);
    code += WriteFixed(registry, key, "User time", s.rateUnit, 16384);
    code += WriteFixed(registry, key, "Bitmap hdr", s.rateUnit, 32768);
    code += WriteFixed(registry, key, "User quality", s.jpegQuality, 65536);
    // Stored once the box has been ticked, so until then the key holds the
    // thirteen values alone. Adds no bit: the code's bits stand for those.
    uint32_t size = 0;
    if (s.keepGoing || registry.RegQueryValueExA(key, "Keep going", nullptr, &size) == platform::ERROR_SUCCESS)
        WriteFixed(registry, key, "Keep going", s.keepGoing, 0);
    if (s.pageStyle != kPageClassic ||
        registry.RegQueryValueExA(key, "Page style", nullptr, &size) == platform::ERROR_SUCCESS)
        WriteFixed(registry, key, "Page style", s.pageStyle, 0);
    return code;
}

// The thirteen values' failure code is told as it always was; where only
// the later values failed, the save is told as failed all the same.
void TellSaveResult(int32_t code, bool moreWritten, platform::MessageBoxes& boxes) {
    if (code != 0)
        boxes.Show(WithCode("Could not write program settings. Failure code %d", code));
    else if (!moreWritten)
        boxes.Show("Could not write program settings: the upload or privacy values were not stored.");
}

}  // namespace

void OpenSettingsKey(Registry& registry, StoreState& store, GrabSettings& s, platform::MessageBoxes& boxes) {
    store = StoreState{};
    uint32_t disposition = 0;
    if (registry.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &store.root) != platform::ERROR_SUCCESS) {
        store.root = 0;
        SetFactoryDefaults(s);
        return;
    }
    store.rootKeyOpen = true;
    // A new key reaches the file together with the first save's values, so
    // a first start killed half way leaves no empty key behind.
    registry.BeginWriteBatch(store.root);
    if (registry.RegCreateKeyExA(store.root, kSettingsSubKey, &store.key, &disposition) !=
        platform::ERROR_SUCCESS) {
        registry.EndWriteBatch(store.root);
        store.key = 0;
        SetFactoryDefaults(s);
        return;
    }
    store.settingsKeyOpen = true;
    if (disposition == platform::REG_CREATED_NEW_KEY) {
        SetFactoryDefaults(s);
        // The values in the batch that holds the new key: its end, and only
        // its end, stores both.
        int32_t code = WriteSettingsValues(registry, store.key, s);
        if (registry.EndWriteBatch(store.root) != platform::ERROR_SUCCESS) code = kAllSaveBits;
        TellSaveResult(code, true, boxes);
    } else {
        registry.EndWriteBatch(store.root);
        if (LoadSettings(registry, store.key, s, boxes) != 0) SetFactoryDefaults(s);
    }
    // Stored values outside their tables would index them: each is replaced
    // by its field's factory default (a JPEG image and quality 60 for the two
    // fields the factory defaults leave alone). After a failed load too, as
    // the format and quality keep what was read.
    ReplaceOutOfRangeValues(s);
}

int32_t LoadSettings(Registry& registry, HKEY key, GrabSettings& s, platform::MessageBoxes& boxes) {
    int32_t code = 0;
    code += ReadText(registry, key, "Edit Title", kLoadTitleSize, kLoadTitle, s.pageTitle);
    int32_t pathFailed = ReadText(registry, key, "Pathname", kLoadPathSize, kLoadPath, s.pagePath);
    if (!pathFailed) s.outputDir = DirectoryPart(s.pagePath);
    code += pathFailed;
    code += ReadFixed(registry, key, "User quality", kLoadQuality, s.jpegQuality);
    code += ReadFixed(registry, key, "User format", kLoadFormat, s.imageFormat);
    code += ReadText(registry, key, "Password", kLoadCaptionSize, kLoadCaption, s.captionText);
    code += ReadFixed(registry, key, "Add text", kLoadAddText, s.addText);
    code += ReadFixed(registry, key, "User pos", kLoadTextPosition, s.textPosition);
    code += ReadFixed(registry, key, "DateStamp", kLoadDateStamp, s.addDateStamp);
    code += ReadFixed(registry, key, "User size", kLoadSize, s.imageSize);
    code += ReadFixed(registry, key, "User fore", kLoadForeground, s.grabForeground);
    code += ReadFixed(registry, key, "User freq", kLoadRateCount, s.rateCount);
    code += ReadFixed(registry, key, "User time", kLoadRateUnit, s.rateUnit);
    // "Bitmap hdr" is written on every save and never read.
    // "Keep going" came later: a missing or unreadable one is off and no
    // part of the failure code.
    if (ReadFixed(registry, key, "Keep going", 1, s.keepGoing) != 0) s.keepGoing = 0;
    s.keepGoing = s.keepGoing != 0 ? 1 : 0;
    // "Page style" likewise: missing, unreadable or unknown is the classic page.
    if (ReadFixed(registry, key, "Page style", 1, s.pageStyle) != 0 || s.pageStyle != kPageLive)
        s.pageStyle = kPageClassic;
    if (code > 0)
        boxes.Show(WithCode("Cannot read program settings - restoring to factory defaults. Failure code %d", code),
                   platform::MB_ICONEXCLAMATION);
    return code;
}

void SaveSettings(Registry& registry, HKEY key, const GrabSettings& s, platform::MessageBoxes& boxes,
                  const MoreValues& more) {
    // One save reaches the file whole or not at all, with the values of
    // the later parts of the program.
    registry.BeginWriteBatch(key);
    int32_t code = WriteSettingsValues(registry, key, s);
    bool moreWritten = !more || more(registry, key);
    // Held back, so nothing was stored: every write failed.
    if (registry.EndWriteBatch(key) != platform::ERROR_SUCCESS) code = kAllSaveBits;
    TellSaveResult(code, moreWritten, boxes);
}

void SaveAndCloseSettingsKey(Registry& registry, StoreState& store, const GrabSettings& s,
                             platform::MessageBoxes& boxes, const MoreValues& more) {
    if (store.settingsKeyOpen) {
        SaveSettings(registry, store.key, s, boxes, more);
        registry.RegFlushKey(store.key);
        registry.RegCloseKey(store.key);
    }
    if (store.rootKeyOpen) registry.RegCloseKey(store.root);
    // Closed handles are forgotten: a later call does nothing.
    store = StoreState{};
}

}  // namespace settings

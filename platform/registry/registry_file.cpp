#include "platform/registry/registry_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/registry/locked_file.h"
#include "platform/save_path.h"

namespace platform {

namespace {

constexpr const char* kRootName = "HKEY_USERS";

long ErrorOf(FileResult result) {
    switch (result) {
        case FileResult::Ok:
        case FileResult::Missing:
            return ERROR_SUCCESS;
        case FileResult::Unreadable:
        case FileResult::ReadOnly:
            return ERROR_ACCESS_DENIED;
        case FileResult::WriteFailed:
            break;
    }
    return ERROR_WRITE_FAULT;
}

// A line break in a name would end its line in the file.
bool FitsOnALine(const char* name) { return std::strchr(name, '\n') == nullptr; }

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()))
        if (pw->pw_dir) return pw->pw_dir;
    return "";
}

}  // namespace

std::string DefaultSettingsFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/quorvane/HKEY_USERS.reg";
}

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {}

bool FileRegistry::KeyName(HKEY key, std::string* name) const {
    if (key == HKEY_USERS) {
        *name = kRootName;
        return true;
    }
    auto it = handles_.find(key);
    if (it == handles_.end()) return false;
    *name = it->second;
    return true;
}

HKEY FileRegistry::NewHandle(const std::string& keyName) {
    if (nextHandle_ == HKEY_USERS) ++nextHandle_;
    HKEY handle = nextHandle_++;
    handles_[handle] = keyName;
    return handle;
}

long FileRegistry::Read(RegDocument* doc) const {
    std::string text;
    FileResult result = ReadLockedFile(path_, &text);
    if (result == FileResult::Missing) {
        *doc = RegDocument{};
        return ERROR_SUCCESS;
    }
    if (result != FileResult::Ok) return ErrorOf(result);
    *doc = ParseRegistryText(text);
    return ERROR_SUCCESS;
}

long FileRegistry::Change(const std::function<bool(RegDocument&)>& change) {
    bool keptDamaged = true;
    FileResult result = RewriteLockedFile(path_, [&](std::string& text) {
        RegDocument doc = ParseRegistryText(text);
        if (!change(doc)) return false;
        // The rewrite drops the lines that could not be read; keep the file
        // as it was found for the user.
        if (doc.damaged && !ReplaceFileAtomically(path_ + ".bad", text)) {
            keptDamaged = false;
            return false;
        }
        text = FormatRegistryText(doc);
        return true;
    });
    if (!keptDamaged) return ERROR_WRITE_FAULT;
    return ErrorOf(result);
}

long FileRegistry::RegOpenKeyExA(HKEY key, const char* subKey, HKEY* result) {
    std::string name;
    if (!result) return ERROR_INVALID_DATA;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    if (!MakeFolders(FolderOf(path_))) return ERROR_ACCESS_DENIED;
    RegDocument doc;
    if (long error = Read(&doc)) return error;
    if (subKey && *subKey) {
        name = name + "\\" + subKey;
        if (!FindKey(doc, name)) return ERROR_FILE_NOT_FOUND;
    }
    *result = NewHandle(name);
    return ERROR_SUCCESS;
}

long FileRegistry::RegCreateKeyExA(HKEY key, const char* subKey, HKEY* result, uint32_t* disposition) {
    std::string name;
    if (!result || !disposition) return ERROR_INVALID_DATA;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    if (subKey && *subKey) {
        if (!FitsOnALine(subKey)) return ERROR_INVALID_DATA;
        name = name + "\\" + subKey;
    }
    RegDocument doc;
    if (long error = Read(&doc)) return error;
    bool existed = FindKey(doc, name) != nullptr;
    if (!existed) {
        bool damaged = false;
        long error = Change([&](RegDocument& current) {
            damaged = current.damaged;
            if (FindKey(current, name)) return false;
            current.keys.push_back(RegKey{name, {}});
            return true;
        });
        if (error) return error;
        // The key may be in the part of a damaged file that could not be
        // read: open it as existing, so the load tells what it cannot find.
        existed = damaged;
    }
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(name);
    return ERROR_SUCCESS;
}

long FileRegistry::RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) {
    std::string keyName;
    if (!KeyName(key, &keyName)) return ERROR_INVALID_HANDLE;
    RegDocument doc;
    if (long error = Read(&doc)) return error;
    RegKey* found = FindKey(doc, keyName);
    RegValue* value = found ? FindValue(*found, name ? name : "") : nullptr;
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (!value->readable || value->bytes.size() > UINT32_MAX) return ERROR_INVALID_DATA;
    uint32_t stored = static_cast<uint32_t>(value->bytes.size());
    if (!data) {
        if (size) *size = stored;
        return ERROR_SUCCESS;
    }
    if (!size) return ERROR_INVALID_DATA;
    if (stored > *size) {
        *size = stored;
        return ERROR_MORE_DATA;
    }
    if (stored) std::memcpy(data, value->bytes.data(), stored);
    *size = stored;
    return ERROR_SUCCESS;
}

long FileRegistry::RegSetValueExA(HKEY key, const char* name, uint32_t type, const uint8_t* data,
                                  uint32_t size) {
    std::string keyName;
    if (!name) name = "";
    if (!FitsOnALine(name) || (!data && size)) return ERROR_INVALID_DATA;
    if (!KeyName(key, &keyName)) return ERROR_INVALID_HANDLE;
    std::vector<uint8_t> bytes(data, data + size);
    return Change([&](RegDocument& doc) {
        RegKey* target = FindKey(doc, keyName);
        if (!target) {
            // Removed by someone else while open: the value still goes in.
            doc.keys.push_back(RegKey{keyName, {}});
            target = &doc.keys.back();
        }
        RegValue* value = FindValue(*target, name);
        if (!value) {
            target->values.push_back(RegValue{name, type, bytes, true});
            return true;
        }
        if (value->readable && value->type == type && value->bytes == bytes) return false;
        value->type = type;
        value->bytes = bytes;
        value->readable = true;
        return true;
    });
}

long FileRegistry::RegFlushKey(HKEY key) {
    std::string name;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    return SyncFolder(FolderOf(path_)) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long FileRegistry::RegCloseKey(HKEY key) {
    if (key == HKEY_USERS) return ERROR_SUCCESS;
    return handles_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform

#include "platform/registry/registry_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/registry/locked_file.h"
#include "text/path_parts.h"

namespace platform {

namespace {

constexpr const char* kRootName = "HKEY_USERS";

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

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string DefaultSettingsFilePath() { return ConfigHome() + "/quorvane/HKEY_USERS.reg"; }

FileRegistry::FileRegistry(std::string path, double lockWaitSeconds)
    : path_(std::move(path)), file_(path_, lockWaitSeconds) {}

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

long FileRegistry::RegOpenKeyExA(HKEY key, const char* subKey, HKEY* result) {
    std::string name;
    if (!result) return ERROR_INVALID_DATA;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    if (!MakeFolders(FolderOf(path_))) return ERROR_ACCESS_DENIED;
    if (subKey && *subKey) {
        if (long error = file_.Refresh()) return error;
        name = name + "\\" + subKey;
        if (!file_.HasKey(name)) return ERROR_FILE_NOT_FOUND;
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
    // A file that cannot be read may well hold the key: open it as
    // existing, so the load tells what it cannot read.
    bool existed = file_.Refresh() != ERROR_SUCCESS || file_.HasKey(name);
    if (!existed) {
        // The key may be in the part of a damaged file that could not be
        // read: that too opens as existing.
        existed = file_.damaged();
        file_.HoldKey(name);
        if (batches_.empty())
            if (long error = file_.Commit()) return error;
    }
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(name);
    return ERROR_SUCCESS;
}

long FileRegistry::RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) {
    std::string keyName;
    if (!KeyName(key, &keyName)) return ERROR_INVALID_HANDLE;
    if (!name) name = "";
    if (long error = file_.Refresh()) return error;
    const RegValue* value = file_.Find(keyName, name);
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
    if (long error = file_.CheckWritable()) return error;
    file_.HoldValue(keyName, RegValue{name, type, std::vector<uint8_t>(data, data + size), true});
    return batches_.empty() ? file_.Commit() : ERROR_SUCCESS;
}

void FileRegistry::BeginWriteBatch(HKEY key) { batches_.insert(key); }

long FileRegistry::EndWriteBatch(HKEY key) {
    // Only the key that began a batch ends it; what is held waits for the
    // last open batch, so an outer batch (a first run's key and its values)
    // and one begun inside it (the save) end as one.
    auto it = batches_.find(key);
    if (it != batches_.end()) batches_.erase(it);
    return batches_.empty() ? file_.Commit() : ERROR_SUCCESS;
}

long FileRegistry::RegFlushKey(HKEY key) {
    std::string name;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    // Stores what is held, but an open batch stays open: its later sets
    // wait for its own end.
    long error = file_.Commit();
    bool synced = SyncFolder(FolderOf(path_));
    if (error) return error;
    return synced ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long FileRegistry::RegCloseKey(HKEY key) {
    if (key == HKEY_USERS) return ERROR_SUCCESS;
    if (!handles_.erase(key)) return ERROR_INVALID_HANDLE;
    if (handles_.empty()) file_.Forget();  // nothing open keeps the parsed file
    return ERROR_SUCCESS;
}

}  // namespace platform

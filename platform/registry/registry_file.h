#pragma once
// The registry calls over one REGEDIT4 text file: handles and batches here,
// the file itself in RegFileCache. The file is parsed once while keys are
// open; other tools may edit it meanwhile. Every change rewrites the whole
// file atomically, a batch of sets at once. A file found damaged is copied
// to PATH.bad before it is first rewritten. A file that cannot be read is
// never replaced: its key opens as existing, its queries and sets fail.
#include <map>
#include <set>
#include <string>

#include "platform/registry.h"
#include "platform/registry/reg_file_cache.h"

namespace platform {

// $XDG_CONFIG_HOME without a trailing "/", or ~/.config when the variable
// is unset, empty or not absolute.
std::string ConfigHome();
// ConfigHome() + "/quorvane/HKEY_USERS.reg".
std::string DefaultSettingsFilePath();

class FileRegistry : public Registry {
public:
    static constexpr double kLockWaitSeconds = 5;

    explicit FileRegistry(std::string path, double lockWaitSeconds = kLockWaitSeconds);

    long RegOpenKeyExA(HKEY key, const char* subKey, HKEY* result) override;
    long RegCreateKeyExA(HKEY key, const char* subKey, HKEY* result, uint32_t* disposition) override;
    long RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) override;
    long RegSetValueExA(HKEY key, const char* name, uint32_t type, const uint8_t* data,
                        uint32_t size) override;
    long RegFlushKey(HKEY key) override;
    long RegCloseKey(HKEY key) override;
    void BeginWriteBatch(HKEY key) override;
    long EndWriteBatch(HKEY key) override;

    const std::string& path() const { return path_; }
    // How many times the file was read and parsed.
    int fileReads() const { return file_.reads(); }

private:
    // The key path a handle stands for; false for an unknown handle.
    bool KeyName(HKEY key, std::string* name) const;
    HKEY NewHandle(const std::string& keyName);

    std::string path_;
    RegFileCache file_;
    std::map<HKEY, std::string> handles_;
    HKEY nextHandle_ = 1;
    std::multiset<HKEY> batches_;  // the keys whose batches are open
};

}  // namespace platform

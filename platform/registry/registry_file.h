#pragma once
// The registry calls over one REGEDIT4 text file. Every call works on the
// file as it is now (other tools may edit it between calls); every change
// rewrites the whole file atomically. A file found damaged is copied to
// PATH.bad before it is first rewritten.
#include <functional>
#include <map>
#include <string>

#include "platform/registry.h"
#include "platform/registry/registry_text.h"

namespace platform {

// $XDG_CONFIG_HOME/quorvane/HKEY_USERS.reg, or under ~/.config when the
// variable is unset, empty or not absolute.
std::string DefaultSettingsFilePath();

class FileRegistry : public Registry {
public:
    explicit FileRegistry(std::string path);

    long RegOpenKeyExA(HKEY key, const char* subKey, HKEY* result) override;
    long RegCreateKeyExA(HKEY key, const char* subKey, HKEY* result, uint32_t* disposition) override;
    long RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) override;
    long RegSetValueExA(HKEY key, const char* name, uint32_t type, const uint8_t* data,
                        uint32_t size) override;
    long RegFlushKey(HKEY key) override;
    long RegCloseKey(HKEY key) override;

    const std::string& path() const { return path_; }

private:
    // The key path a handle stands for; false for an unknown handle.
    bool KeyName(HKEY key, std::string* name) const;
    HKEY NewHandle(const std::string& keyName);
    long Read(RegDocument* doc) const;
    // Applies `change` to the file's document and rewrites the file when it
    // reports a change.
    long Change(const std::function<bool(RegDocument&)>& change);

    std::string path_;
    std::map<HKEY, std::string> handles_;
    HKEY nextHandle_ = 1;
};

}  // namespace platform

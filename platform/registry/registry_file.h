#pragma once
// The registry calls over one REGEDIT4 text file. The file is read and
// parsed once while keys are open and read again only when it changed on
// disk (other tools may edit it meanwhile). Every change rewrites the whole
// file atomically, a batch of sets at once. A file found damaged is copied
// to PATH.bad before it is first rewritten. A file that cannot be read is
// never replaced: its key opens as existing, its queries and sets fail.
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry/locked_file.h"
#include "platform/registry/registry_text.h"

namespace platform {

// $XDG_CONFIG_HOME/quorvane/HKEY_USERS.reg, or under ~/.config when the
// variable is unset, empty or not absolute.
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
    int fileReads() const { return fileReads_; }

private:
    // A change held back until the batch ends; no name: create the key.
    struct Pending {
        std::string key;
        bool createKey = false;
        RegValue value;
    };

    // The key path a handle stands for; false for an unknown handle.
    bool KeyName(HKEY key, std::string* name) const;
    HKEY NewHandle(const std::string& keyName);
    // Brings doc_ in step with the file; 0, or why it cannot be read.
    long Refresh();
    // The file a rewrite replaces: the settings file, or the file its link
    // leads to in the same folder. 0, or why it must not be written.
    long WriteTarget(std::string* target);
    // What can be known before a write: the file can be read and written.
    long CheckWritable();
    long Commit();
    void Log(const std::string& text);

    std::string path_;
    double lockWait_;
    std::map<HKEY, std::string> handles_;
    HKEY nextHandle_ = 1;

    // The file as last read or written.
    bool known_ = false;
    FileStamp stamp_;
    long readError_ = ERROR_SUCCESS;
    RegDocument doc_;
    int fileReads_ = 0;

    std::vector<Pending> pending_;
    bool batching_ = false;
    std::string lastLog_;
};

}  // namespace platform

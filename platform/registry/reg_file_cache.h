#pragma once
// The settings file's parsed document, kept in step with the file on disk,
// and the changes held back for it. The file is read again only when it
// changed (inode, size, modification time); what cannot be read is never
// replaced; settings are written only inside the settings folder.
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry/locked_file.h"
#include "platform/registry/registry_text.h"

namespace platform {

class RegFileCache {
public:
    RegFileCache(std::string path, double lockWaitSeconds);

    // Brings the document in step with the file; 0, or why it cannot be read.
    long Refresh();
    // A value as held back or as the document holds it; null when neither
    // has it. Refresh first.
    const RegValue* Find(const std::string& keyName, const std::string& name);
    bool HasKey(const std::string& keyName);
    // Some line of the file could not be parsed.
    bool damaged() const { return doc_.damaged; }

    // What can be known before a write: the file can be read and written.
    // 0, or why not.
    long CheckWritable();
    void HoldKey(const std::string& keyName);
    void HoldValue(const std::string& keyName, RegValue value);
    // Stores what is held back in one atomic rewrite of the file.
    long Commit();

    // Drops the document, so the next Refresh reads the file.
    void Forget();
    // How many times the file was read and parsed.
    int reads() const { return reads_; }

private:
    // A change held back until the commit; createKey: the key alone.
    struct Pending {
        std::string key;
        bool createKey = false;
        RegValue value;
    };

    // The file a rewrite replaces: the settings file, or the file its link
    // leads to in the same folder. 0, or why it must not be written.
    long WriteTarget(std::string* target);
    void Log(const std::string& text);

    std::string path_;
    double lockWait_;

    // The file as last read or written.
    bool known_ = false;
    FileStamp stamp_;
    long readError_ = ERROR_SUCCESS;
    RegDocument doc_;
    int reads_ = 0;

    std::vector<Pending> pending_;
    std::string lastLog_;
};

}  // namespace platform

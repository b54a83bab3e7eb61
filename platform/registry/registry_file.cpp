#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/save_path.h"

namespace platform {

namespace {

constexpr const char* kRootName = "HKEY_USERS";

// A line break in a name would end its line in the file.
bool FitsOnALine(const char* name) { return std::strchr(name, '\n') == nullptr; }

long ErrorOf(FileResult result) {
    switch (result) {
        case FileResult::Ok:
        case FileResult::Missing:
            return ERROR_SUCCESS;
        case FileResult::Busy:
            return ERROR_LOCK_VIOLATION;
        case FileResult::Unreadable:
        case FileResult::ReadOnly:
            return ERROR_ACCESS_DENIED;
        case FileResult::WriteFailed:
            break;
    }
    return ERROR_WRITE_FAULT;
}

std::string Reason(FileResult result, int error, double lockWait) {
    if (result == FileResult::Busy) {
        char text[80];
        std::snprintf(text, sizeof text, "another process held its lock for %g s", lockWait);
        return text;
    }
    if (result == FileResult::ReadOnly) return "it is read-only";
    return std::strerror(error ? error : EIO);
}

// Returns whether the document changed.
bool Apply(RegDocument& doc, const std::string& keyName, bool createKey, const RegValue& v) {
    bool changed = false;
    RegKey* target = FindKey(doc, keyName);
    if (!target) {
        // Also when removed by someone else while open: the value still goes in.
        doc.keys.push_back(RegKey{keyName, {}});
        target = &doc.keys.back();
        changed = true;
    }
    if (createKey) return changed;
    RegValue* value = FindValue(*target, v.name);
    if (!value) {
        target->values.push_back(v);
        return true;
    }
    if (value->readable && value->type == v.type && value->bytes == v.bytes) return changed;
    value->type = v.type;
    value->bytes = v.bytes;
    value->readable = true;
    return true;
}

// What a rewrite leaves of the document: the lines that could be read.
void DropUnreadable(RegDocument& doc) {
    for (RegKey& key : doc.keys) {
        std::vector<RegValue>& values = key.values;
        values.erase(std::remove_if(values.begin(), values.end(), [](const RegValue& v) { return !v.readable; }),
                     values.end());
    }
    doc.damaged = false;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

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

FileRegistry::FileRegistry(std::string path, double lockWaitSeconds)
    : path_(std::move(path)), lockWait_(lockWaitSeconds) {}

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

void FileRegistry::Log(const std::string& text) {
    // One line per failure, not one per value.
    if (text == lastLog_) return;
    lastLog_ = text;
    LogLine(text);
}

long FileRegistry::Refresh() {
    const FileStamp now = StampOf(path_);
    if (known_ && now == stamp_) return readError_;
    std::string text;
    FileStamp read;
    int error = 0;
    FileResult result = ReadLockedFile(path_, lockWait_, &text, &read, &error);
    if (result == FileResult::Missing && IsLink(path_)) {
        result = FileResult::Unreadable;
        error = ENOENT;
    }
    known_ = true;
    doc_ = RegDocument{};
    stamp_ = now;
    readError_ = ErrorOf(result);
    if (result == FileResult::Ok) {
        doc_ = ParseRegistryText(text);
        ++fileReads_;
        stamp_ = read;
    } else if (readError_) {
        Log("cannot read the settings file " + path_ + ": " + Reason(result, error, lockWait_));
    }
    return readError_;
}

long FileRegistry::WriteTarget(std::string* target) {
    *target = path_;
    if (!IsLink(path_)) return ERROR_SUCCESS;
    // Followed only to a file in the settings folder itself: the settings
    // are never written anywhere else.
    char* real = realpath(path_.c_str(), nullptr);
    char* folder = realpath(FolderOf(path_).c_str(), nullptr);
    bool inside = real && folder && FolderOf(real) == folder;
    if (inside) *target = real;
    std::free(real);
    std::free(folder);
    if (inside) return ERROR_SUCCESS;
    Log("will not write the settings file " + path_ +
        ": it is a symbolic link to nothing or to a file outside its folder");
    return ERROR_ACCESS_DENIED;
}

long FileRegistry::CheckWritable() {
    std::string target;
    if (long error = WriteTarget(&target)) return error;
    std::string reason;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            reason = "it is no plain file";
        else if (!(st.st_mode & S_IWUSR))
            reason = "it is read-only";
        else if (faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0)
            reason = std::strerror(errno);  // replacing it would lose what it holds
    } else if (errno != ENOENT) {
        reason = std::strerror(errno);
    }
    if (reason.empty() && faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
        errno != ENOENT)
        reason = "its folder: " + std::string(std::strerror(errno));
    if (reason.empty()) return ERROR_SUCCESS;
    Log("cannot write the settings file " + path_ + ": " + reason);
    return ERROR_ACCESS_DENIED;
}

long FileRegistry::Commit() {
    if (pending_.empty()) return ERROR_SUCCESS;
    const std::vector<Pending> pending = std::move(pending_);
    pending_.clear();
    std::string target;
    if (long error = WriteTarget(&target)) return error;
    auto failed = [&](FileResult result, int error) {
        known_ = false;  // doc_ may hold changes the file does not
        Log("cannot write the settings file " + path_ + ": " + Reason(result, error, lockWait_));
        long code = ErrorOf(result);
        return code ? code : ERROR_WRITE_FAULT;
    };
    LockedFile file;
    FileResult opened = file.Open(target, lockWait_);
    if (opened != FileResult::Ok) return failed(opened, file.error());
    file.RemoveStaleTemporaries();

    // Read again only when the file is not the one last read or written.
    std::string text;
    bool haveText = false;
    if (!known_ || readError_ || file.stamp() != stamp_) {
        if (!file.Read(&text)) return failed(FileResult::Unreadable, file.error());
        haveText = true;
        doc_ = ParseRegistryText(text);
        ++fileReads_;
        stamp_ = file.stamp();
        known_ = true;
        readError_ = ERROR_SUCCESS;
    }
    bool changed = false;
    for (const Pending& p : pending) changed = Apply(doc_, p.key, p.createKey, p.value) || changed;
    if (!changed) return ERROR_SUCCESS;
    // The rewrite drops the lines that could not be read; keep the file as
    // it was found for the user.
    if (doc_.damaged) {
        if (!haveText && !file.Read(&text)) return failed(FileResult::Unreadable, file.error());
        if (!ReplaceFileAtomically(target + ".bad", text)) return failed(FileResult::WriteFailed, errno);
    }
    DropUnreadable(doc_);
    FileStamp written;
    if (!file.Replace(FormatRegistryText(doc_), &written)) return failed(FileResult::WriteFailed, file.error());
    stamp_ = written;
    return ERROR_SUCCESS;
}

long FileRegistry::RegOpenKeyExA(HKEY key, const char* subKey, HKEY* result) {
    std::string name;
    if (!result) return ERROR_INVALID_DATA;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    if (!MakeFolders(FolderOf(path_))) return ERROR_ACCESS_DENIED;
    if (subKey && *subKey) {
        if (long error = Refresh()) return error;
        name = name + "\\" + subKey;
        if (!FindKey(doc_, name)) return ERROR_FILE_NOT_FOUND;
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
    bool existed = Refresh() != ERROR_SUCCESS || FindKey(doc_, name) != nullptr;
    if (!existed) {
        // The key may be in the part of a damaged file that could not be
        // read: that too opens as existing.
        existed = doc_.damaged;
        pending_.push_back(Pending{name, true, {}});
        if (!batching_)
            if (long error = Commit()) return error;
    }
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(name);
    return ERROR_SUCCESS;
}

long FileRegistry::RegQueryValueExA(HKEY key, const char* name, uint8_t* data, uint32_t* size) {
    std::string keyName;
    if (!KeyName(key, &keyName)) return ERROR_INVALID_HANDLE;
    if (!name) name = "";
    if (long error = Refresh()) return error;
    // What this batch set and has not stored yet reads as set.
    const RegValue* value = nullptr;
    for (auto p = pending_.rbegin(); p != pending_.rend() && !value; ++p)
        if (!p->createKey && SameName(p->key, keyName) && SameName(p->value.name, name)) value = &p->value;
    if (!value) {
        RegKey* found = FindKey(doc_, keyName);
        value = found ? FindValue(*found, name) : nullptr;
    }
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
    if (long error = CheckWritable()) return error;
    pending_.push_back(Pending{keyName, false, RegValue{name, type, std::vector<uint8_t>(data, data + size), true}});
    return batching_ ? ERROR_SUCCESS : Commit();
}

void FileRegistry::BeginWriteBatch(HKEY) { batching_ = true; }

long FileRegistry::EndWriteBatch(HKEY) {
    batching_ = false;
    return Commit();
}

long FileRegistry::RegFlushKey(HKEY key) {
    std::string name;
    if (!KeyName(key, &name)) return ERROR_INVALID_HANDLE;
    batching_ = false;
    long error = Commit();
    bool synced = SyncFolder(FolderOf(path_));
    if (error) return error;
    return synced ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long FileRegistry::RegCloseKey(HKEY key) {
    if (key == HKEY_USERS) return ERROR_SUCCESS;
    if (!handles_.erase(key)) return ERROR_INVALID_HANDLE;
    if (handles_.empty()) {
        // Nothing open keeps the parsed file.
        known_ = false;
        doc_ = RegDocument{};
    }
    return ERROR_SUCCESS;
}

}  // namespace platform

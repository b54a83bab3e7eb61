#include "platform/registry/reg_file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/log.h"
#include "text/path_parts.h"

namespace platform {

namespace {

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

}  // namespace

RegFileCache::RegFileCache(std::string path, double lockWaitSeconds)
    : path_(std::move(path)), lockWait_(lockWaitSeconds) {}

void RegFileCache::Log(const std::string& text) {
    // One line per failure, not one per value.
    if (text == lastLog_) return;
    lastLog_ = text;
    LogLine(text);
}

long RegFileCache::Refresh() {
    // Telling the file unchanged needs no lock: writers replace it by a
    // rename, so until then the file we read is still whole at the path.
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
        ++reads_;
        stamp_ = read;
    } else if (readError_) {
        Log("cannot read the settings file " + path_ + ": " + Reason(result, error, lockWait_));
    }
    return readError_;
}

long RegFileCache::WriteTarget(std::string* target) {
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

long RegFileCache::CheckWritable() {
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

long RegFileCache::Commit() {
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
        ++reads_;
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

const RegValue* RegFileCache::Find(const std::string& keyName, const std::string& name) {
    // What was set and is held back reads as set.
    for (auto p = pending_.rbegin(); p != pending_.rend(); ++p)
        if (!p->createKey && SameName(p->key, keyName) && SameName(p->value.name, name)) return &p->value;
    RegKey* found = FindKey(doc_, keyName);
    return found ? FindValue(*found, name) : nullptr;
}

bool RegFileCache::HasKey(const std::string& keyName) { return FindKey(doc_, keyName) != nullptr; }

void RegFileCache::HoldKey(const std::string& keyName) { pending_.push_back(Pending{keyName, true, {}}); }

void RegFileCache::HoldValue(const std::string& keyName, RegValue value) {
    pending_.push_back(Pending{keyName, false, std::move(value)});
}

void RegFileCache::Forget() {
    known_ = false;
    doc_ = RegDocument{};
}

}  // namespace platform

#pragma once
// Whole-file reads and replacements under an advisory lock on the file
// itself, waiting for the lock a bounded time. A replacement goes to a
// temporary file in the same folder that is renamed over the old one, so a
// reader sees the old text or the new, never a part.
#include <sys/types.h>

#include <ctime>
#include <string>

namespace platform {

enum class FileResult {
    Ok,
    Missing,     // read: there is no file (not an error)
    Unreadable,  // the file or its folder cannot be read, or it is no plain file
    Busy,        // another process held the lock for the whole wait
    ReadOnly,    // the file's owner has no write permission
    WriteFailed,
};

// Tells whether a file is still the one read before: a replacement gets a
// new inode, an edit in place a new size or modification time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of what `path` leads to now; takes no lock.
FileStamp StampOf(const std::string& path);

// The file's bytes and stamp, under a shared lock. *error gets errno on a
// failure (0 for Busy).
FileResult ReadLockedFile(const std::string& path, double lockWaitSeconds, std::string* contents,
                          FileStamp* stamp, int* error);

// A file held under an exclusive lock until destroyed, to be read and
// replaced. It is created empty when missing, so there is a file to lock
// (empty reads as holding nothing); never through a symbolic link.
class LockedFile {
public:
    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    FileResult Open(const std::string& path, double lockWaitSeconds);
    const FileStamp& stamp() const { return stamp_; }
    bool Read(std::string* contents);
    // Temporary file, fsync, rename; *written gets the new file's stamp.
    bool Replace(const std::string& contents, FileStamp* written);
    // Temporaries of writers that died: no live writer has one while we
    // hold the lock.
    void RemoveStaleTemporaries();
    int error() const { return error_; }

private:
    std::string path_;
    int fd_ = -1;
    FileStamp stamp_;
    int error_ = 0;
};

// Temporary file, fsync, rename; mode 0600. Takes no lock.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents, FileStamp* written = nullptr);

// Makes the folder and any missing parents (mode 0700).
bool MakeFolders(const std::string& folder);
// fsync of the folder, so renames in it are on disk.
bool SyncFolder(const std::string& folder);

}  // namespace platform

#include "platform/registry/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/save_path.h"

namespace platform {

namespace {

// Waiting for a lock on a file that another writer then renamed over: try
// the new file. Bounded, so a path that keeps changing cannot hang us.
constexpr int kLockAttempts = 100;
constexpr const char* kTempMark = ".tmp-";  // then mkstemp's six characters

bool Lock(int fd, int operation) {
    while (flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Still the file at `path`, not one replaced while we waited for the lock.
bool IsCurrent(int fd, const std::string& path) {
    struct stat held, now;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

bool ReadAll(int fd, std::string* out) {
    out->clear();
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only called under the exclusive lock: no live writer has a temporary file
// then, so any left are from writers that died.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = "." + BaseName(path);
    const size_t markLength = std::char_traits<char>::length(kTempMark) + 6;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < prefix.size() + markLength || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - markLength, markLength - 6, kTempMark) != 0)
            continue;
        unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

}  // namespace

bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& contents) {
    std::string pattern = FolderOf(path) + "/." + BaseName(path) + kTempMark + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    return ok;
}

FileResult ReadLockedFile(const std::string& path, std::string* contents) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT ? FileResult::Missing : FileResult::Unreadable;
        if (!Lock(fd, LOCK_SH)) {
            close(fd);
            return FileResult::Unreadable;
        }
        if (!IsCurrent(fd, path)) {
            close(fd);
            continue;
        }
        bool ok = ReadAll(fd, contents);
        close(fd);
        return ok ? FileResult::Ok : FileResult::Unreadable;
    }
    return FileResult::Unreadable;
}

FileResult RewriteLockedFile(const std::string& path, const std::function<bool(std::string&)>& edit) {
    if (!MakeFolders(FolderOf(path))) return FileResult::WriteFailed;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // Created empty when missing, so there is a file to lock; empty
        // reads as holding nothing.
        int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return FileResult::WriteFailed;
        if (!Lock(fd, LOCK_EX)) {
            close(fd);
            return FileResult::WriteFailed;
        }
        if (!IsCurrent(fd, path)) {
            close(fd);
            continue;
        }
        struct stat st;
        std::string contents;
        FileResult result = FileResult::Ok;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd, &contents))
            result = FileResult::Unreadable;
        else if (!(st.st_mode & S_IWUSR))
            result = FileResult::ReadOnly;
        if (result == FileResult::Ok) {
            RemoveStaleTemporaries(path);
            if (edit(contents) && !ReplaceFileAtomically(path, contents)) result = FileResult::WriteFailed;
        }
        close(fd);  // drops the lock, after the rename
        return result;
    }
    return FileResult::WriteFailed;
}

}  // namespace platform

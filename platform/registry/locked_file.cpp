#include "platform/registry/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "text/path_parts.h"

namespace platform {

namespace {

// Waiting for a lock on a file that another writer then renamed over: try
// the new file. Bounded, so a path that keeps changing cannot hang us.
constexpr int kLockAttempts = 100;
constexpr const char* kTempMark = ".tmp-";  // then mkstemp's six characters
constexpr auto kLockPoll = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// 0 once locked, EWOULDBLOCK when the deadline passed first, else errno.
// flock has no timeout of its own: poll.
int LockUntil(int fd, int operation, Clock::time_point deadline) {
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (Clock::now() >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(kLockPoll);
    }
}

FileStamp StampFrom(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

// Still the file at `path`, not one replaced while we waited for the lock.
bool IsCurrent(int fd, const std::string& path, bool followLinks) {
    struct stat held, now;
    int found = followLinks ? stat(path.c_str(), &now) : lstat(path.c_str(), &now);
    return fstat(fd, &held) == 0 && found == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

bool ReadAll(int fd, std::string* out) {
    out->clear();
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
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

}  // namespace

bool FileStamp::operator==(const FileStamp& o) const {
    if (exists != o.exists) return false;
    return !exists || (device == o.device && inode == o.inode && size == o.size &&
                       modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec);
}

FileStamp StampOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? StampFrom(st) : FileStamp{};
}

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

bool ReplaceFileAtomically(const std::string& path, const std::string& contents, FileStamp* written) {
    std::string pattern = FolderOf(path) + "/." + BaseName(path) + kTempMark + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, contents) && fsync(fd) == 0 && fstat(fd, &st) == 0;
    ok = close(fd) == 0 && ok;
    // The rename keeps inode, size and modification time: the stamp holds.
    ok = ok && rename(name.data(), path.c_str()) == 0;
    if (!ok) unlink(name.data());
    if (ok && written) *written = StampFrom(st);
    return ok;
}

FileResult ReadLockedFile(const std::string& path, double lockWaitSeconds, std::string* contents,
                          FileStamp* stamp, int* error) {
    const Clock::time_point deadline = DeadlineAfter(lockWaitSeconds);
    *error = 0;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // Non-blocking, so a pipe in the file's place cannot hang the open.
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return errno == ENOENT ? FileResult::Missing : FileResult::Unreadable;
        }
        int locked = LockUntil(fd, LOCK_SH, deadline);
        if (locked != 0 || !IsCurrent(fd, path, true)) {
            close(fd);
            if (locked == EWOULDBLOCK) return FileResult::Busy;
            if (locked == 0) continue;
            *error = locked;
            return FileResult::Unreadable;
        }
        struct stat st;
        FileResult result = FileResult::Ok;
        if (fstat(fd, &st) != 0) {
            *error = errno;
            result = FileResult::Unreadable;
        } else if (!S_ISREG(st.st_mode)) {
            *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            result = FileResult::Unreadable;
        } else if (!ReadAll(fd, contents)) {
            *error = errno;
            result = FileResult::Unreadable;
        } else {
            *stamp = StampFrom(st);
        }
        close(fd);
        return result;
    }
    return FileResult::Unreadable;
}

LockedFile::~LockedFile() {
    if (fd_ >= 0) close(fd_);  // drops the lock, after any rename
}

FileResult LockedFile::Open(const std::string& path, double lockWaitSeconds) {
    const Clock::time_point deadline = DeadlineAfter(lockWaitSeconds);
    path_ = path;
    if (!MakeFolders(FolderOf(path))) {
        error_ = errno;
        return FileResult::WriteFailed;
    }
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            error_ = errno;
            return FileResult::WriteFailed;
        }
        int locked = LockUntil(fd, LOCK_EX, deadline);
        if (locked != 0 || !IsCurrent(fd, path, false)) {
            close(fd);
            if (locked == EWOULDBLOCK) return FileResult::Busy;
            if (locked == 0) continue;
            error_ = locked;
            return FileResult::WriteFailed;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = EINVAL;
            close(fd);
            return FileResult::Unreadable;
        }
        if (!(st.st_mode & S_IWUSR)) {
            error_ = EACCES;
            close(fd);
            return FileResult::ReadOnly;
        }
        fd_ = fd;
        stamp_ = StampFrom(st);
        return FileResult::Ok;
    }
    return FileResult::WriteFailed;
}

bool LockedFile::Read(std::string* contents) {
    if (ReadAll(fd_, contents)) return true;
    error_ = errno;
    return false;
}

bool LockedFile::Replace(const std::string& contents, FileStamp* written) {
    if (ReplaceFileAtomically(path_, contents, written)) return true;
    error_ = errno;
    return false;
}

void LockedFile::RemoveStaleTemporaries() {
    const std::string folder = FolderOf(path_);
    const std::string prefix = "." + BaseName(path_);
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

}  // namespace platform

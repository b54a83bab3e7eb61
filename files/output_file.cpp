#include "files/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "files/link_target.h"
#include "process/log.h"
#include "files/reader_fence.h"
#include "text/path_parts.h"

namespace platform {

namespace {

std::string TempPathFor(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".XXXXXX";
}

// A new hidden file beside the target, made with O_EXCL under a name no
// one can guess. Its mode comes from open, so the kernel applies the umask
// (or the folder's default ACL) as for any new file: a web server under
// another user reads what the user's umask lets it read. The umask is never
// read by setting it, as other threads may create files at that moment.
int CreateTempFile(const std::string& pattern, std::string* name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string stem = pattern.substr(0, pattern.size() - 6);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getentropy(random, sizeof random) != 0) return -1;
        std::string candidate = stem;
        for (unsigned char r : random) candidate += kLetters[r % (sizeof kLetters - 1)];
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

std::mutex noticeLock;
std::set<std::string> noticedFolders;
UnsafeFolderListener unsafeFolderListener;

void NoticeUnsafeFolder(const std::string& target, int tempError) {
    std::string folder = FolderOf(target);
    UnsafeFolderListener listener;
    {
        std::lock_guard<std::mutex> hold(noticeLock);
        if (!noticedFolders.insert(folder).second) return;
        listener = unsafeFolderListener;
    }
    std::string text = "folder " + folder + " does not allow safe replacement (" +
                       std::strerror(tempError) + " for a temporary file): its files are written in place";
    LogLine(text);
    if (listener) listener(text);
}

// Makes sure `size` bytes will fit in the file before any is written.
// Blocks are reserved past the end without changing the size a reader
// sees; where the file system cannot reserve, its free space is checked.
int ReserveRoom(int fd, size_t size) {
    if (size == 0) return 0;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    struct stat st;
    struct statvfs fs;
    if (fstat(fd, &st) != 0 || fstatvfs(fd, &fs) != 0) return errno;
    if (fs.f_blocks == 0) return 0;  // a file system that keeps no count (ramfs)
    unsigned long long held = static_cast<unsigned long long>(st.st_blocks) * 512;
    unsigned long long block = fs.f_frsize ? fs.f_frsize : 512;
    unsigned long long needed = (size + block - 1) / block * block;
    if (needed > held && needed - held > static_cast<unsigned long long>(fs.f_bavail) * block) return ENOSPC;
    return 0;
}

int WriteAllAt(int fd, const char* data, size_t size) {
    off_t offset = 0;
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

void SetUnsafeFolderListener(UnsafeFolderListener listener) {
    std::lock_guard<std::mutex> hold(noticeLock);
    unsafeFolderListener = std::move(listener);
}

FileException::FileException(int error, const std::string& path)
    : std::runtime_error(std::string(std::strerror(error)) + ": " + path), error_(error), path_(path) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
    Discard();
    std::string target;
    if (!FollowLinks(path, &target)) return false;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if ((st.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return false;
        }
        // A file we may not write is not ours to replace, even where the
        // folder would let the rename through.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    std::string name;
    int fd = CreateTempFile(TempPathFor(target), &name);
    if (fd < 0) {
        // The folder takes no new file, or the hidden name is too long,
        // but the target may be writable. Not on other errors (a full
        // disk, above all), where no file at all is the honest answer.
        if (errno != EACCES && errno != EPERM && errno != ENAMETOOLONG) return false;
        return OpenInPlace(path, target, errno);
    }
    tempPath_ = name;
    fd_ = fd;
    path_ = path;
    target_ = target;
    return true;
}

bool OutputFile::OpenInPlace(const std::string& path, const std::string& target, int tempError) {
    // No O_TRUNC: the old content stays readable until Close overwrites it.
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    NoticeUnsafeFolder(target, tempError);
    fd_ = fd;
    inPlace_ = true;
    path_ = path;
    target_ = target;
    return true;
}

void OutputFile::Write(const void* data, size_t size) {
    if (fd_ < 0) throw FileException(EBADF, path_);
    const char* p = static_cast<const char*>(data);
    if (inPlace_) {
        if (KeepInMemory(this, p, size) < 0) throw FileException(errno, path_);
        return;
    }
    while (size > 0) {
        ssize_t n = write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileException(errno, path_);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

ssize_t OutputFile::KeepInMemory(void* self, const char* data, size_t size) {
    std::vector<char>& pending = static_cast<OutputFile*>(self)->pending_;
    try {
        pending.insert(pending.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

FILE* OutputFile::Stream() {
    if (stream_ || fd_ < 0) return stream_;
    if (inPlace_) {
        cookie_io_functions_t io{};
        io.write = KeepInMemory;
        stream_ = fopencookie(this, "wb", io);
    } else {
        stream_ = fdopen(fd_, "wb");
    }
    return stream_;
}

void OutputFile::Close() {
    if (fd_ < 0) throw FileException(EBADF, path_);
    int error = 0;
    if (stream_) {
        // A write error that stdio met earlier leaves no errno behind.
        if (fflush(stream_) != 0)
            error = errno ? errno : EIO;
        else if (ferror(stream_))
            error = EIO;
        else if (syncData_ && !inPlace_ && fdatasync(fileno(stream_)) != 0)
            error = errno;
        if (fclose(stream_) != 0 && !error) error = errno ? errno : EIO;
        stream_ = nullptr;
        if (!inPlace_) fd_ = -1;  // closed with the stream
    }
    if (inPlace_ && !error) error = FinishInPlace();
    if (!error && syncData_ && fd_ >= 0 && fdatasync(fd_) != 0) error = errno;
    if (fd_ >= 0 && close(fd_) != 0 && !error) error = errno;
    fd_ = -1;
    inPlace_ = false;
    syncData_ = false;
    pending_ = std::vector<char>();
    if (!error && !tempPath_.empty() && rename(tempPath_.c_str(), target_.c_str()) != 0) error = errno;
    if (error) {
        if (!tempPath_.empty()) unlink(tempPath_.c_str());
        tempPath_.clear();
        throw FileException(error, path_);
    }
    tempPath_.clear();
}

// Reserved first, so a full disk fails before an old byte changes; then
// written over the old bytes and cut to length last, with readers held
// off meanwhile where the fence can be had.
int OutputFile::FinishInPlace() {
    if (int error = ReserveRoom(fd_, pending_.size())) return error;
    ReaderFence fence(fd_);
    if (int error = WriteAllAt(fd_, pending_.data(), pending_.size())) return error;
    if (ftruncate(fd_, static_cast<off_t>(pending_.size())) != 0) return errno;
    return 0;
}

void OutputFile::Discard() {
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
        if (!inPlace_) fd_ = -1;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    syncData_ = false;
    pending_ = std::vector<char>();
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace platform

#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

mode_t CurrentUmask() {
    // umask can only be read by setting it; we are single-threaded here.
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

std::string TempPathFor(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".XXXXXX";
}

}  // namespace

FileException::FileException(int error, const std::string& path)
    : std::runtime_error(std::string(std::strerror(error)) + ": " + path), error_(error), path_(path) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
    Discard();
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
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
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    }
    std::string pattern = TempPathFor(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd >= 0) {
        if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
            int saved = errno;
            close(fd);
            unlink(name.data());
            errno = saved;
            return false;
        }
        tempPath_ = name.data();
    } else if (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG) {
        // The folder takes no new file, or the hidden name is too long,
        // but the target may be writable: write in place. Not on other
        // errors (a full disk, above all), where truncating the target
        // would lose the previous file.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        tempPath_.clear();
    } else {
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void OutputFile::Write(const void* data, size_t size) {
    if (fd_ < 0) throw FileException(EBADF, path_);
    const char* p = static_cast<const char*>(data);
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

FILE* OutputFile::Stream() {
    if (!stream_ && fd_ >= 0) stream_ = fdopen(fd_, "wb");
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
        if (fclose(stream_) != 0 && !error) error = errno ? errno : EIO;
        stream_ = nullptr;
    } else if (close(fd_) != 0) {
        error = errno;
    }
    fd_ = -1;
    if (!error && !tempPath_.empty() && rename(tempPath_.c_str(), path_.c_str()) != 0) error = errno;
    if (error) {
        if (!tempPath_.empty()) unlink(tempPath_.c_str());
        tempPath_.clear();
        throw FileException(error, path_);
    }
    tempPath_.clear();
}

void OutputFile::Discard() {
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
        fd_ = -1;
    } else if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace platform

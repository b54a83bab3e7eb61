#include "archive/store_picture.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/output_file.h"

namespace archive {

namespace {

// ".08-00-00.jpg.Ab3xY9" beside the target, the form the output file uses too.
std::string TempNameFor(const std::string& target) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t slash = target.rfind('/');
    std::string name = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".";
    unsigned char random[6] = {};
    if (getentropy(random, sizeof random) != 0)
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(getpid() >> i);
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    return name;
}

bool Link(const std::string& source, const std::string& target) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string temp = TempNameFor(target);
        // Through a symbolic link to the image itself, as a copy would read it.
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (rename(temp.c_str(), target.c_str()) == 0) return true;
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    return false;
}

bool Copy(const std::string& source, const std::string& target, std::string* failure) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *failure = std::strerror(errno);
        return false;
    }
    try {
        platform::OutputFile out;
        if (!out.Open(target)) throw platform::FileException(errno, target);
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw platform::FileException(errno, source);
            if (got == 0) break;
            out.Write(buffer, static_cast<size_t>(got));
        }
        out.Close();
    } catch (const platform::FileException& e) {
        *failure = std::strerror(e.error());
        close(in);
        return false;
    }
    close(in);
    return true;
}

}  // namespace

bool StorePicture(const std::string& source, const std::string& target, bool mayLink, StoredBy* how,
                  std::string* failure) {
    if (mayLink && Link(source, target)) {
        if (how) *how = StoredBy::Link;
        return true;
    }
    std::string why;
    if (!Copy(source, target, &why)) {
        if (failure) *failure = why;
        return false;
    }
    if (how) *how = StoredBy::Copy;
    return true;
}

}  // namespace archive

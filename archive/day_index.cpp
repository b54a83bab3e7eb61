#include "archive/day_index.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/archive_names.h"

namespace archive {

namespace {

// Names of the archive's own forms hold no character JSON must escape.
std::string JsonList(const std::vector<std::string>& names) {
    std::string out = "[";
    size_t size = 2;
    for (const std::string& n : names) size += n.size() + 4;
    out.reserve(size);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        out += names[i];
        out += '"';
    }
    return out + "]";
}

bool Failed(const std::string& path, std::string* failure) {
    if (failure) *failure = "cannot write " + path + ": " + std::strerror(errno);
    return false;
}

// A hidden temporary file beside the target, then put in its place in one
// step. Over an old index the two are exchanged and the old one removed:
// ext4 starts writing a file out at once when it is renamed over another,
// which made each index cost several times what it costs this way.
bool WriteFile(const std::string& path, const std::string& bytes, std::string* failure) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t slash = path.rfind('/');
    const std::string stem = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        unsigned char random[6] = {};
        if (getentropy(random, sizeof random) != 0) return Failed(path, failure);
        temp = stem;
        for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Failed(path, failure);
    }
    if (fd < 0) return Failed(path, failure);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            const int error = errno;
            close(fd);
            unlink(temp.c_str());
            errno = error;
            return Failed(path, failure);
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return Failed(path, failure);
    }
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        unlink(temp.c_str());  // the old index, now under the hidden name
        return true;
    }
    // No old index yet, or a file system that cannot exchange.
    if (rename(temp.c_str(), path.c_str()) == 0) return true;
    const int error = errno;
    unlink(temp.c_str());
    errno = error;
    return Failed(path, failure);
}

bool WritePair(const std::string& folder, const char* jsonName, const char* scriptName, const char* function,
               const std::string& json, std::string* failure) {
    return WriteFile(folder + scriptName, std::string(function) + "(" + json + ");\n", failure) &&
           WriteFile(folder + jsonName, json + "\n", failure);
}

}  // namespace

std::string ComposeDayJson(const std::string& day, const std::vector<std::string>& pictures, uint64_t bytes) {
    return "{\"day\": \"" + day + "\", \"bytes\": " + std::to_string(bytes) + ", \"pictures\": " +
           JsonList(pictures) + "}";
}

std::string ComposeDaysJson(const std::vector<std::string>& days) { return "{\"days\": " + JsonList(days) + "}"; }

bool WriteDayIndex(const std::string& dayFolder, const std::string& day, const std::vector<std::string>& pictures,
                   uint64_t bytes, std::string* failure) {
    return WritePair(dayFolder, kDayIndexName, kDayScriptName, "quorvaneArchiveDay",
                     ComposeDayJson(day, pictures, bytes), failure);
}

bool ReadDayBytes(const std::string& dayFolder, uint64_t* bytes) {
    // The field is near the start: its first bytes are enough.
    const int fd = open((dayFolder + kDayIndexName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[128];
    const ssize_t got = read(fd, head, sizeof head - 1);
    close(fd);
    if (got <= 0) return false;
    head[got] = 0;
    const char* field = std::strstr(head, "\"bytes\": ");
    if (!field) return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(field + 9, &end, 10);
    if (end == field + 9 || (*end != ',' && *end != '}')) return false;
    *bytes = value;
    return true;
}

bool WriteDaysIndex(const std::string& folder, const std::vector<std::string>& days, std::string* failure) {
    return WritePair(folder, kDaysIndexName, kDaysScriptName, "quorvaneArchiveDays", ComposeDaysJson(days), failure);
}

}  // namespace archive

#include "archive/day_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/archive_names.h"
#include "files/output_file.h"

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

bool WriteFile(const std::string& path, const std::string& bytes, std::string* failure) {
    try {
        platform::OutputFile out;
        if (!out.Open(path)) throw platform::FileException(errno, path);
        out.Write(bytes.data(), bytes.size());
        out.Close();
        return true;
    } catch (const platform::FileException& e) {
        if (failure) *failure = "cannot write " + path + ": " + std::strerror(e.error());
        return false;
    }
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

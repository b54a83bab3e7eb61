#pragma once
// A file that a web server may read while we write it. Open makes a hidden
// temporary file beside the target; Close renames it over the target, so a
// reader sees the old file or the new one, never a part. Destroying an
// OutputFile that was not closed removes the temporary file and leaves the
// target as it was.
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace platform {

// A failed write or close, with the error number and the file's path.
class FileException : public std::runtime_error {
public:
    FileException(int error, const std::string& path);
    int error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    int error_;
    std::string path_;
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the file for writing. False (errno set) when it cannot be
    // opened: a missing folder, no rights, or a target whose owner has no
    // write permission (such a file counts as read-only and is left alone).
    bool Open(const std::string& path);
    // Throws FileException on any error.
    void Write(const void* data, size_t size);
    // A stdio stream over the file, for libraries that write through one.
    // The OutputFile keeps owning it; Close flushes and checks it.
    FILE* Stream();
    // Finishes the file and puts it in place; throws FileException on any
    // error, after which the previous file is still there.
    void Close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void Discard();

    std::string path_;
    std::string tempPath_;  // empty when writing in place
    int fd_ = -1;
    FILE* stream_ = nullptr;
};

}  // namespace platform

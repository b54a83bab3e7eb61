#pragma once
// A file that a web server may read while we write it. Open makes a hidden
// temporary file beside the target; Close renames it over the target, so a
// reader sees the old file or the new one, never a part. A target that is a
// symbolic link is followed, and the file it leads to is the one replaced,
// in its own folder, so the link stays. Destroying an OutputFile that was
// not closed removes the temporary file and leaves the target as it was.
//
// Where the folder takes no temporary file but the target is writable, the
// content is kept in memory and written over the target at Close: room for
// it is reserved first, so a full disk fails with the old file whole, and
// readers are held off while the bytes change where a lease can be had.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // error, after which the previous file is still there (in place, only
    // an I/O error in the overwrite itself, after the room was reserved,
    // leaves a mix).
    void Close();
    bool isOpen() const { return fd_ >= 0; }
    // Close then puts the bytes on the disk before the file takes the
    // target's name: after a power cut the name holds the old file or the
    // new one, never an empty one. For files that are rarely rewritten.
    void SyncDataOnClose() { syncData_ = true; }

private:
    bool OpenInPlace(const std::string& path, const std::string& target, int tempError);
    int FinishInPlace();
    void Discard();
    static ssize_t KeepInMemory(void* self, const char* data, size_t size);

    std::string path_;      // as given: failures name it
    std::string target_;    // where the bytes go: path_ or the file its links lead to
    std::string tempPath_;  // empty when writing in place
    int fd_ = -1;
    FILE* stream_ = nullptr;
    bool inPlace_ = false;
    bool syncData_ = false;
    std::vector<char> pending_;  // in place: the new content, written at Close
};

// Writing in place lets a reader catch a file half written, so each folder
// where it happens is named once per run: in the log, and to the listener
// set here (none by default). Called on the writing thread.
using UnsafeFolderListener = std::function<void(const std::string& text)>;
void SetUnsafeFolderListener(UnsafeFolderListener listener);

}  // namespace platform

#pragma once
// Whole-file reads and rewrites under an advisory lock on the file itself.
// A rewrite goes to a temporary file in the same folder that is renamed over
// the old one, so a reader sees the old text or the new, never a part.
#include <functional>
#include <string>

namespace platform {

enum class FileResult {
    Ok,
    Missing,     // read: there is no file (not an error)
    Unreadable,  // the file or its folder cannot be read
    ReadOnly,    // the file's owner has no write permission
    WriteFailed,
};

// The file's bytes, under a shared lock.
FileResult ReadLockedFile(const std::string& path, std::string* contents);

// Under an exclusive lock: hands the current bytes ("" when there is no file)
// to `edit`, which may change them and returns whether it did; changed bytes
// replace the file. Temporary files left by writers that died are removed.
FileResult RewriteLockedFile(const std::string& path, const std::function<bool(std::string&)>& edit);

// Temporary file, fsync, rename; mode 0600. Takes no lock.
bool ReplaceFileAtomically(const std::string& path, const std::string& contents);

// Makes the folder and any missing parents (mode 0700).
bool MakeFolders(const std::string& folder);
// fsync of the folder, so renames in it are on disk.
bool SyncFolder(const std::string& folder);

}  // namespace platform

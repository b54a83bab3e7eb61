#pragma once
// Reading and removing what the archive made: day folders and their
// pictures, found by the names of the archive's own forms only.
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

struct PictureFile {
    std::string name;
    uint64_t bytes = 0;
};

// The day folders under `folder` (ending in "/"), oldest first.
std::vector<std::string> ListDays(const std::string& folder);
// A day folder's pictures, oldest first; their sizes only when `sizes`.
std::vector<PictureFile> ListPictures(const std::string& dayFolder, bool sizes);

struct Removal {
    int64_t pictures = 0;  // pictures removed
    std::string failure;   // the first removal that failed, in the system's words
    void Failed(const std::string& path, int error);
};

// Removes every entry of the archive's forms in the day folder, then the
// folder itself when nothing else is left in it. True when the folder is gone.
bool RemoveDay(const std::string& folder, const std::string& day, Removal& removal);
// Removes one picture; false (told in `removal`) when it stays.
bool RemovePicture(const std::string& dayFolder, const std::string& name, Removal& removal);

}  // namespace archive

#include "archive/retention.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_names.h"

namespace archive {

namespace {

// The names in a folder for which `keep` says yes; a folder that cannot be
// read has none.
template <typename Keep>
std::vector<std::string> Names(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir))
        if (keep(entry)) names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsFolder(const std::string& parent, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return lstat((parent + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void Removal::Failed(const std::string& path, int error) {
    if (failure.empty()) failure = "cannot remove " + path + ": " + std::strerror(error);
}

std::vector<std::string> ListDays(const std::string& folder) {
    return Names(folder, [&folder](const dirent* e) { return IsDayName(e->d_name) && IsFolder(folder, e); });
}

std::vector<PictureFile> ListPictures(const std::string& dayFolder, bool sizes) {
    std::vector<PictureFile> pictures;
    for (std::string& name : Names(dayFolder, [](const dirent* e) { return IsPictureName(e->d_name); }))
        pictures.push_back({std::move(name), 0});
    if (!sizes) return pictures;
    const int dir = open(dayFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return pictures;
    for (PictureFile& p : pictures) {
        struct stat st {};
        if (fstatat(dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) p.bytes = static_cast<uint64_t>(st.st_size);
    }
    close(dir);
    return pictures;
}

bool RemovePicture(const std::string& dayFolder, const std::string& name, Removal& removal) {
    const std::string path = dayFolder + name;
    if (unlink(path.c_str()) == 0 || errno == ENOENT) {
        ++removal.pictures;
        return true;
    }
    removal.Failed(path, errno);
    return false;
}

bool RemoveDay(const std::string& folder, const std::string& day, Removal& removal) {
    const std::string dayFolder = folder + day + "/";
    bool all = true;
    for (const std::string& name : Names(dayFolder, [](const dirent* e) { return IsOwnDayEntry(e->d_name); })) {
        if (IsPictureName(name)) {
            all = RemovePicture(dayFolder, name, removal) && all;
        } else if (unlink((dayFolder + name).c_str()) != 0 && errno != ENOENT) {
            removal.Failed(dayFolder + name, errno);
            all = false;
        }
    }
    if (!all) return false;
    if (rmdir(dayFolder.c_str()) == 0 || errno == ENOENT) return true;
    // What a person put there stays, and keeps its folder.
    if (errno != ENOTEMPTY && errno != EEXIST) removal.Failed(dayFolder, errno);
    return false;
}

}  // namespace archive

#include "files/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "text/path_parts.h"

namespace platform {

namespace {

// The kernel's own limit for links followed in one lookup.
constexpr int kMaxLinks = 40;

bool ReadLink(const std::string& link, std::string* text) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            text->assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool FollowLinks(const std::string& path, std::string* target) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st;
        // Whatever lstat cannot see (a missing name, a folder we may not
        // search) is left for the open to report.
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        std::string next;
        if (!ReadLink(current, &next)) return false;
        // Not normalised: "folder/../x" must pass through the kernel, which
        // resolves ".." after following a linked folder, as readers do.
        current = next[0] == '/' ? next : FolderWithSlash(current) + next;
    }
    *target = current;
    return true;
}

}  // namespace platform

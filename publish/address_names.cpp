#include "publish/address_names.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>


namespace publish {

namespace {

std::string LoginName() {
    // The password database first: $USER may be unset or stale under sudo.
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    const char* user = getenv("USER");
    return user ? user : "";
}

}  // namespace

std::string ShortHostName(const std::string& nodeName) {
    std::string name = nodeName.substr(0, nodeName.find('.'));
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        c = std::isalnum(u) && u < 128 ? static_cast<char>(std::tolower(u)) : (c == '_' ? '_' : '-');
    }
    return name.empty() ? "pc" : name;
}

std::string FolderUserName(const std::string& login) {
    if (login.empty() || login == "." || login == "..") return "-";
    std::string name = login;
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 128) && c != '-' && c != '_' && c != '.') c = '-';
    }
    return name;
}

AddressNames ThisPcNames() {
    AddressNames names;
    utsname uts{};
    names.host = ShortHostName(uname(&uts) == 0 ? uts.nodename : "");
    names.user = LoginName();
    return names;
}

std::string ExpandAddress(const std::string& address, const AddressNames& names) {
    std::string out;
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 1 < address.size() && (address[i + 1] == 'h' || address[i + 1] == 'u')) {
            out += address[i + 1] == 'h' ? names.host : FolderUserName(names.user);
            ++i;
        } else {
            out += address[i];
        }
    }
    return out;
}

namespace {

bool HoldsName(const std::string& address, char which) {
    for (size_t i = 0; i + 1 < address.size(); ++i) {
        if (address[i] != '%') continue;
        if (address[i + 1] == which) return true;
        if (address[i + 1] == 'h' || address[i + 1] == 'u') ++i;
    }
    return false;
}

}  // namespace

std::string NameProblem(const std::string& address, const AddressNames& names) {
    const std::string& u = names.user;
    if (!HoldsName(address, 'u') || !(u.empty() || u == "." || u == "..")) return "";
    return u.empty() ? "The address holds %u, but this PC's login name is not known."
                     : "The address holds %u, but this PC's login name \"" + u + "\" names no folder of its own.";
}

bool MakeNamedFolders(const std::string& pattern, const std::string& used, std::string* failure) {
    size_t first = std::string::npos;
    for (size_t i = 0; i + 1 < pattern.size() && first == std::string::npos; ++i)
        if (pattern[i] == '%' && (pattern[i + 1] == 'h' || pattern[i + 1] == 'u')) first = i;
    if (first == std::string::npos) return true;
    // Up to here the two are the same text.
    const size_t fixed = pattern.rfind('/', first);
    if (fixed == std::string::npos) return true;
    for (size_t slash = used.find('/', fixed + 1); slash != std::string::npos; slash = used.find('/', slash + 1)) {
        const std::string folder = used.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *failure = "the folder " + folder + " cannot be made: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool EndsInHostFolder(const std::string& address) {
    std::string path = address;
    while (!path.empty() && path.back() == '/') path.pop_back();
    size_t scheme = path.find("://");
    size_t slash = path.rfind('/');
    return slash != std::string::npos && (scheme == std::string::npos || slash > scheme + 2) &&
           path.compare(slash + 1, std::string::npos, "%h") == 0;
}

}  // namespace publish

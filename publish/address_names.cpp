#include "publish/address_names.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>

#include "text/percent_encoding.h"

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
            out += address[i + 1] == 'h' ? names.host : platform::PercentEncoded(names.user);
            ++i;
        } else {
            out += address[i];
        }
    }
    return out;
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

#include "dialog/save_path.h"

#include <cctype>

namespace platform {

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return path;
    // A leading dot names a hidden file, not an extension.
    if (name.find('.', 1) != std::string::npos) return path;
    return path + extension;
}

std::string CaseBlindPattern(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out += '[';
            out += static_cast<char>(std::toupper(u));
            out += static_cast<char>(std::tolower(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace platform

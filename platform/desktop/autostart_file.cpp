#include "platform/desktop/autostart_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/desktop/launch_command.h"
#include "files/output_file.h"
#include "platform/registry/locked_file.h"
#include "platform/registry/registry_file.h"
#include "text/path_parts.h"

namespace platform::desktop {

namespace {

std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::string DefaultAutostartPath() { return ConfigHome() + "/autostart/quorvane.desktop"; }

std::string AutostartEntry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvane\n"
           "Comment=Publish the screen as a web page\n"
           "Exec=" + ExecWord(program) + " --start --minimized\n"
           "Icon=quorvane\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartFile::Enabled() {
    std::ifstream in(path_);
    if (!in) return false;
    bool inEntry = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
        // Desktops switch an entry off in place rather than remove it.
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

bool AutostartFile::Enable(std::string* error) {
    const std::string folder = FolderOf(path_);
    if (!MakeFolders(folder)) {
        struct stat st {};
        int cause = stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? ENOTDIR : errno;
        *error = "Cannot create " + folder + ": " + std::strerror(cause);
        return false;
    }
    OutputFile file;
    if (!file.Open(path_)) {
        *error = "Cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    try {
        const std::string text = AutostartEntry(program_);
        file.Write(text.data(), text.size());
        file.Close();
    } catch (const FileException& e) {
        *error = "Cannot write " + path_ + ": " + std::strerror(e.error());
        return false;
    }
    return true;
}

bool AutostartFile::Disable(std::string* error) {
    if (unlink(path_.c_str()) == 0 || errno == ENOENT) return true;
    *error = "Cannot remove " + path_ + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform::desktop

#include "platform/desktop/launch_command.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::desktop {

namespace {

// The same file: a link on PATH to the running copy is that copy.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// What a shell would run for the bare name: the first executable file of
// that name in a PATH folder (an empty entry is the current folder).
std::string FirstOnPath(const std::string& pathVariable) {
    size_t at = 0;
    while (at <= pathVariable.size()) {
        size_t end = pathVariable.find(':', at);
        if (end == std::string::npos) end = pathVariable.size();
        std::string folder = pathVariable.substr(at, end - at);
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + kProgramName;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

}  // namespace

std::string RunningExecutable() {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string LaunchProgram(const std::string& running, const std::string& pathVariable) {
    if (running.empty()) return kProgramName;
    const std::string found = FirstOnPath(pathVariable);
    return !found.empty() && SameFile(found, running) ? kProgramName : running;
}

std::string ExecWord(const std::string& program) {
    // The characters that need the argument quoted; inside the quotes four
    // of them take a backslash.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string word = program;
    if (program.find_first_of(reserved) != std::string::npos) {
        word = "\"";
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') word += '\\';
            word += c;
        }
        word += '"';
    }
    // Then the escapes of any string value, and '%' that would be a field code.
    std::string value;
    for (char c : word) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

}  // namespace platform::desktop

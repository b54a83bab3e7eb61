#pragma once
// `promtool check metrics` (Debian's prometheus package) on a metrics file
// a test wrote: what Prometheus' own linter says of it.
#include <cstdio>
#include <string>

namespace promtool {

// True when promtool accepts the file; `said` gets its words.
inline bool Accepts(const std::string& path, std::string* said) {
    const std::string command = "promtool check metrics < '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    size_t n;
    said->clear();
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) said->append(buffer, n);
    return pclose(pipe) == 0;
}

}  // namespace promtool

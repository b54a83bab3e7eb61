#include "process/log.h"

#include <unistd.h>

#include <atomic>
#include <ctime>

#include "text/safe_line.h"

namespace platform {

namespace {
std::atomic<bool> verbose{false};
}

void LogLine(const std::string& text) {
    char stamp[32] = "";
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One write per line keeps lines from threads and processes whole; the
    // text may come from a server or a settings file, so it is made one
    // line that starts nothing of its own.
    std::string line = std::string(stamp) + " quorvane: " + SafeLine(text) + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

void SetVerboseLog(bool on) { verbose = on; }
bool VerboseLog() { return verbose; }

}  // namespace platform

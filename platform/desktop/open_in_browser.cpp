#include "platform/desktop/open_in_browser.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "process/process_signals.h"

extern char** environ;

namespace platform::desktop {

bool OpenInBrowser(const std::string& address) {
    // A middle child that ends at once, so xdg-open (which may wait for the
    // browser) leaves no zombie behind and the caller never waits for it.
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        pid_t opener = 0;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        DefaultSignalsForChild(&attributes);
        int failed = posix_spawnp(&opener, "xdg-open", nullptr, &attributes, argv, environ);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform::desktop

#include "platform/desktop/open_in_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "process/child_descriptors.h"
#include "process/process_signals.h"

extern char** environ;

namespace platform::desktop {

bool OpenInBrowser(const std::string& address) {
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    CloseInheritedDescriptors(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    DefaultSignalsForChild(&attributes);
    // Spawned straight from here: a fork of this many-threaded program
    // could call nothing but async-signal-safe functions before its exec.
    pid_t opener = 0;
    int failed = posix_spawnp(&opener, "xdg-open", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) return false;
    // xdg-open may wait for the browser: reaped on a thread of its own, so
    // no zombie is left and the caller never waits for it.
    std::thread([opener] {
        int status = 0;
        while (waitpid(opener, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform::desktop

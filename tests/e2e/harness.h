#pragma once
// What the end-to-end tests need around the real program: temporary
// folders, child processes ended by their own pid, an Xvfb of their own
// with a window manager, and xdotool to drive it.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

using Environment = std::vector<std::string>;  // "NAME=value" entries that override the parent's

// The longest wait for something that must happen (a window, a file, an
// exit): generous, as a loaded machine is slow and a passing test never
// waits it out. Waits that check that nothing happens keep their own.
constexpr double kPatience = 60;

// A child process; the destructor ends it (SIGTERM, then SIGKILL) and reaps it.
class Process {
public:
    // stdout and stderr go to `logPath` (nothing when empty).
    Process(const std::vector<std::string>& argv, const Environment& env, const std::string& logPath = {},
            int keepFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    // Waits for the exit; false when it is still running after `seconds`.
    bool Wait(double seconds, int* exitStatus = nullptr);
    void Stop();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Runs a command to its end and returns its stdout; *status gets the exit status.
std::string Run(const std::vector<std::string>& argv, const Environment& env, int* status = nullptr);

// Polls `ready` until it holds or `seconds` pass.
bool WaitUntil(const std::function<bool()>& ready, double seconds, double pollSeconds = 0.05);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// A portals folder holding only the named backends' descriptions ("gtk",
// "wlr"), copied from the system's, for XDG_DESKTOP_PORTAL_DIR: the portal
// then never routes a call to another backend the machine happens to have.
// Returns the "XDG_DESKTOP_PORTAL_DIR=..." entry; throws when one is missing.
std::string PrivatePortals(const std::string& folder, const std::vector<std::string>& backends);

// An Xvfb server of its own (-noreset), with openbox when asked.
class XSession {
public:
    XSession(int width, int height, int depth, bool windowManager, const std::string& home);
    ~XSession();
    const std::string& display() const { return display_; }
    Environment env() const { return env_; }

    // xdotool with these arguments on this display; returns its stdout.
    std::string Xdotool(const std::vector<std::string>& args, int* status = nullptr) const;
    // The visible top-level window whose name is exactly `name`; 0 when none.
    unsigned long FindWindow(const std::string& name) const;
    int CountWindows(const std::string& name) const;
    unsigned long WaitForWindow(const std::string& name, double seconds = kPatience) const;
    // A visible window named exactly `name` that the window manager has made
    // the active one, so that keys go to it; `notThis` passes over a window
    // still on its way out (a box before the next). 0 when none comes.
    unsigned long WaitForActiveWindow(const std::string& name, unsigned long notThis = 0,
                                      double seconds = kPatience) const;
    // Until `window` is the active one again, as after a box over it closed.
    bool WaitUntilActive(unsigned long window, double seconds = kPatience) const;
    // A top-level window named exactly `name`, mapped or not (an iconified
    // one too); 0 when none.
    unsigned long FindAnyWindow(const std::string& name) const;
    // "Normal", "Iconic" or "Withdrawn" from the window's WM_STATE; empty without one.
    std::string WindowState(unsigned long window) const;
    // Viewable override-redirect windows on the root: pop-up menus, tooltips.
    int CountPopups() const;
    // The window manager's _NET_ACTIVE_WINDOW; 0 when none.
    unsigned long ActiveWindow() const;
    bool WaitForNoWindow(const std::string& name, double seconds = kPatience) const;
    void Key(const std::string& keys) const;  // keys separated by blanks
    void Type(const std::string& text) const;
    // Makes `window` the active one; false when the window manager never does.
    bool Activate(unsigned long window) const;
    // Client-area geometry of a window in root coordinates.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry WindowGeometry(unsigned long window) const;
    void ClickAt(unsigned long window, int x, int y, int button = 1) const;
    bool Screenshot(const std::string& path) const;
    // A logout: the window manager ends, then the X server.
    void Logout() { StopProcesses(); }

private:
    void StopProcesses();

    std::string display_;
    Environment env_;
    std::vector<Process*> processes_;
};

}  // namespace e2e

#include "harness.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

std::vector<std::string> MergedEnvironment(const Environment& overrides) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& entry : overrides) {
        size_t eq = entry.find('=');
        vars[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    std::vector<std::string> out;
    for (const auto& v : vars) out.push_back(v.first + "=" + v.second);
    return out;
}

// fork + exec with the environment and the given stdout/stderr fds.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& env, int outFd, int errFd) {
    std::vector<std::string> merged = MergedEnvironment(env);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : merged) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(outFd >= 0 ? outFd : devnull, 1);
        dup2(errFd >= 0 ? errFd : devnull, 2);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Process::Process(const std::vector<std::string>& argv, const Environment& env, const std::string& logPath,
                 int keepFd) {
    (void)keepFd;  // left open across exec: the caller made it without close-on-exec
    int log = -1;
    if (!logPath.empty()) log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = Spawn(argv, env, log, log);
    if (log >= 0) close(log);
}

Process::~Process() { Stop(); }

bool Process::Running() {
    if (reaped_) return false;
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) reaped_ = true;
    return !reaped_;
}

bool Process::Wait(double seconds, int* exitStatus) {
    bool done = WaitUntil([this] { return !Running(); }, seconds, 0.02);
    if (done && exitStatus) *exitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    return done;
}

void Process::Stop() {
    if (pid_ <= 0 || !Running()) return;
    kill(pid_, SIGTERM);
    if (!Wait(3)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
}

std::string Run(const std::vector<std::string>& argv, const Environment& env, int* status) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = Spawn(argv, env, fds[1], -1);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return out;
}

bool WaitUntil(const std::function<bool()>& ready, double seconds, double pollSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(pollSeconds));
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string PrivatePortals(const std::string& folder, const std::vector<std::string>& backends) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : backends) {
        std::string from = "/usr/share/xdg-desktop-portal/portals/" + name + ".portal";
        if (!FileExists(from)) throw std::runtime_error("no portal backend " + name + ": run scripts/setup.sh");
        WriteFile(folder + "/" + name + ".portal", ReadFile(from));
    }
    return "XDG_DESKTOP_PORTAL_DIR=" + folder;
}

namespace {

// openbox says it has the screen before it acts on every map request: on a
// loaded machine a window mapped then stays unmapped for good. It acts on
// them once a window of our own, asked to map until it is, gets a frame.
bool FramesNewWindows(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const Window probe = XCreateSimpleWindow(d, root, 0, 0, 16, 16, 0, 0, 0);
    const bool framed = WaitUntil([&] {
        XMapWindow(d, probe);
        Window rootOf = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, probe, &rootOf, &parent, &children, &count)) return false;
        if (children) XFree(children);
        return parent != root;
    }, kPatience, 0.1);
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    return framed;
}

}  // namespace

XSession::XSession(int width, int height, int depth, bool windowManager, const std::string& home) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    processes_.push_back(new Process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                      "-noreset", "-nolisten", "tcp"},
                                     {}, "", fds[1]));
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        StopProcesses();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
    env_ = {"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
            "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "XAUTHORITY="};
    if (windowManager) {
        processes_.push_back(new Process({"openbox", "--sm-disable"}, env_));
        // Ready once it has claimed the screen; a window mapped before that
        // would never be managed, nor made active.
        bool ready = WaitUntil([this] {
            int st = 1;
            std::string out = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env_, &st);
            return st == 0 && out.find("window id") != std::string::npos;
        }, kPatience, 0.1);
        if (!ready || !FramesNewWindows(display_)) {
            StopProcesses();
            throw std::runtime_error("openbox did not take the screen");
        }
    }
}

XSession::~XSession() { StopProcesses(); }

// The window manager before its server.
void XSession::StopProcesses() {
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) delete *it;
    processes_.clear();
}

std::string XSession::Xdotool(const std::vector<std::string>& args, int* status) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, env_, status);
}

namespace {

// Visible windows named exactly `name`; xdotool matches names as case-blind
// regular expressions.
std::vector<unsigned long> WindowsNamed(const XSession& x, const std::string& name, bool visibleOnly = true) {
    std::vector<unsigned long> found;
    std::vector<std::string> args = {"search"};
    if (visibleOnly) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", name});
    std::istringstream ids(x.Xdotool(args));
    std::string id;
    while (ids >> id) {
        std::string actual = x.Xdotool({"getwindowname", id});
        while (!actual.empty() && actual.back() == '\n') actual.pop_back();
        if (actual == name) found.push_back(std::stoul(id));
    }
    return found;
}

}  // namespace

unsigned long XSession::FindWindow(const std::string& name) const {
    std::vector<unsigned long> found = WindowsNamed(*this, name);
    return found.empty() ? 0 : found.front();
}

unsigned long XSession::FindAnyWindow(const std::string& name) const {
    std::vector<unsigned long> found = WindowsNamed(*this, name, false);
    return found.empty() ? 0 : found.front();
}

std::string XSession::WindowState(unsigned long window) const {
    std::string out = Run({"xprop", "-id", std::to_string(window), "WM_STATE"}, env_);
    const std::string label = "window state: ";
    size_t at = out.find(label);
    if (at == std::string::npos) return {};
    size_t end = out.find('\n', at);
    return out.substr(at + label.size(), end - at - label.size());
}

unsigned long XSession::ActiveWindow() const {
    std::string out = Run({"xprop", "-root", "_NET_ACTIVE_WINDOW"}, env_);
    size_t at = out.find("# 0x");
    return at == std::string::npos ? 0 : std::stoul(out.substr(at + 2), nullptr, 16);
}

int XSession::CountPopups() const {
    std::istringstream children(Run({"xwininfo", "-root", "-children"}, env_));
    int count = 0;
    for (std::string line; std::getline(children, line);) {
        // One child a line, indented, its id first.
        size_t at = line.find_first_not_of(' ');
        if (at == 0 || at == std::string::npos || line.compare(at, 2, "0x") != 0) continue;
        std::string id = line.substr(at, line.find(' ', at) - at);
        std::string info = Run({"xwininfo", "-id", id}, env_);
        if (info.find("Map State: IsViewable") != std::string::npos &&
            info.find("Override Redirect State: yes") != std::string::npos)
            ++count;
    }
    return count;
}

int XSession::CountWindows(const std::string& name) const {
    return static_cast<int>(WindowsNamed(*this, name).size());
}

unsigned long XSession::WaitForWindow(const std::string& name, double seconds) const {
    unsigned long window = 0;
    WaitUntil([&] { return (window = FindWindow(name)) != 0; }, seconds, 0.1);
    return window;
}

unsigned long XSession::WaitForActiveWindow(const std::string& name, unsigned long notThis, double seconds) const {
    unsigned long found = 0;
    WaitUntil([&] {
        unsigned long window = ActiveWindow();
        if (window == 0 || window == notThis) return false;
        std::string actual = Xdotool({"getwindowname", std::to_string(window)});
        while (!actual.empty() && actual.back() == '\n') actual.pop_back();
        if (actual != name || WindowState(window) != "Normal") return false;
        found = window;
        return true;
    }, seconds, 0.1);
    return found;
}

bool XSession::WaitUntilActive(unsigned long window, double seconds) const {
    return WaitUntil([&] { return ActiveWindow() == window; }, seconds, 0.1);
}

bool XSession::WaitForNoWindow(const std::string& name, double seconds) const {
    return WaitUntil([&] { return FindWindow(name) == 0; }, seconds, 0.1);
}

void XSession::Key(const std::string& keys) const {
    std::vector<std::string> args = {"key", "--delay", "60"};
    std::istringstream in(keys);
    std::string k;
    while (in >> k) args.push_back(k);
    Xdotool(args);
}

void XSession::Type(const std::string& text) const { Xdotool({"type", "--delay", "60", text}); }

bool XSession::Activate(unsigned long window) const {
    // Asked again while it is not done: a request that comes while the
    // window manager is still taking the window on may be dropped.
    return WaitUntil([&] {
        if (ActiveWindow() == window) return true;
        Xdotool({"windowactivate", std::to_string(window)});
        return ActiveWindow() == window;
    }, kPatience, 0.2);
}

XSession::Geometry XSession::WindowGeometry(unsigned long window) const {
    std::string out = Run({"xwininfo", "-id", std::to_string(window)}, env_);
    Geometry g;
    auto field = [&out](const std::string& label) {
        size_t at = out.find(label);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + label.size());
    };
    g.x = field("Absolute upper-left X:");
    g.y = field("Absolute upper-left Y:");
    g.width = field("Width:");
    g.height = field("Height:");
    return g;
}

void XSession::ClickAt(unsigned long window, int x, int y, int button) const {
    Geometry g = WindowGeometry(window);
    Xdotool({"mousemove", std::to_string(g.x + x), std::to_string(g.y + y)});
    Xdotool({"click", std::to_string(button)});
}

bool XSession::Screenshot(const std::string& path) const {
    int status = 1;
    Run({"/usr/bin/import", "-window", "root", path}, env_, &status);
    return status == 0;
}

}  // namespace e2e

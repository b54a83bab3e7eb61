#include "session_parts.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace wl {

void MakeDir(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
    chmod(path.c_str(), mode);
}

std::string FindEntry(const std::string& dir, const std::string& prefix) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0 && name.find(".lock") == std::string::npos) found = name;
        }
        closedir(d);
    }
    return found;
}

void ExportAll(const e2e::Environment& env) {
    for (const std::string& entry : env) {
        size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

std::string BusConfig(const std::string& type, const std::string& socket, const std::string& services) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>" + type + "</type><listen>unix:path=" + socket + "</listen>\n" +
           (services.empty() ? "" : "<servicedir>" + services + "</servicedir>\n") +
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

void WriteService(const std::string& folder, const std::string& name, const std::string& exec) {
    e2e::WriteFile(folder + "/" + name + ".service", "[D-BUS Service]\nName=" + name + "\nExec=" + exec + "\n");
}

bool NameOwned(const e2e::Environment& env, const std::string& name) {
    int status = 0;
    std::string reply = e2e::Run({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o",
                                  "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.NameHasOwner", name},
                                 env, &status);
    return reply.find("true") != std::string::npos;
}

void EndOwner(const e2e::Environment& env, const std::string& name) {
    int status = 0;
    std::string reply = e2e::Run({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o",
                                  "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                  name},
                                 env, &status);
    unsigned pid = 0;
    if (status == 0 && std::sscanf(reply.c_str(), "(uint32 %u,)", &pid) == 1 && pid > 1) kill(pid, SIGTERM);
    e2e::WaitUntil([&] { return !NameOwned(env, name); }, e2e::kPatience, 0.1);
}

void KeepForInspection(const std::vector<std::string>& paths) {
    const char* artifacts = std::getenv("QUORVANE_TEST_ARTIFACTS");
    if (!artifacts) return;
    int status = 0;
    for (const std::string& path : paths) e2e::Run({"cp", path, artifacts}, {}, &status);
}

void SessionBase::Start(const e2e::Environment& env, const std::string& root, const std::string& runtime,
                        const std::vector<BusService>& services) {
    auto start = [&](std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv, const char* log) {
        slot = std::make_unique<e2e::Process>(argv, env, root + "/" + log + ".log");
    };
    e2e::WriteFile(root + "/system-bus.conf", BusConfig("system", "/run/dbus/system_bus_socket", ""));
    start(systemBus_, {"dbus-daemon", "--config-file=" + root + "/system-bus.conf", "--nofork", "--nopidfile"},
          "system-bus");
    for (const BusService& s : services) WriteService(root + "/services", s.name, s.exec);
    e2e::WriteFile(root + "/bus.conf", BusConfig("session", runtime + "/bus", root + "/services"));
    start(dbus_, {"dbus-daemon", "--config-file=" + root + "/bus.conf", "--nofork", "--nopidfile"}, "dbus");
    if (!e2e::WaitUntil([&] {
            return e2e::FileExists(runtime + "/bus") && e2e::FileExists("/run/dbus/system_bus_socket");
        }, e2e::kPatience))
        throw std::runtime_error("no session or system bus");
    start(pipewire_, {"pipewire"}, "pipewire");
    if (!e2e::WaitUntil([&] { return e2e::FileExists(runtime + "/pipewire-0"); }, e2e::kPatience))
        throw std::runtime_error("no pipewire");
    start(wireplumber_, {"wireplumber"}, "wireplumber");
}

void SessionBase::Stop() {
    for (auto* p : {&wireplumber_, &pipewire_, &dbus_, &systemBus_}) p->reset();
}

}  // namespace wl

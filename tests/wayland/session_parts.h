#pragma once
// What the desktop sessions of the tests build alike: folders, buses, the
// session's variables in this process too.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace wl {

void MakeDir(const std::string& path, mode_t mode);
// The newest entry of `dir` whose name starts with `prefix`, lock files aside.
std::string FindEntry(const std::string& dir, const std::string& prefix);
// Into this process's own environment, for the services it opens itself.
void ExportAll(const e2e::Environment& env);
// A bus configuration that allows everything, listening on `socket`, that
// starts the services in `services` (none when empty) on demand.
std::string BusConfig(const std::string& type, const std::string& socket, const std::string& services);
// A D-Bus service file in `folder` that starts `exec` for `name`.
void WriteService(const std::string& folder, const std::string& name, const std::string& exec);
// Whether `name` has an owner on the session bus.
bool NameOwned(const e2e::Environment& env, const std::string& name);
// Ends the process that owns `name` on the session bus (a service the
// session's bus started for the test) and waits until the name is free.
void EndOwner(const e2e::Environment& env, const std::string& name);

// Copies `paths` into $QUORVANE_TEST_ARTIFACTS, where a failed run's
// pictures are kept for a person to look at; nothing when it is unset.
void KeepForInspection(const std::vector<std::string>& paths);

// A service the session bus starts on demand.
struct BusService {
    std::string name, exec;
};

// What lies under each desktop session, started in this order: an empty
// system bus (the desktop's proxies for logind, UPower and the like find no
// owner there and let it be), a session bus that starts `services` on
// demand, PipeWire, and WirePlumber (without a session manager nothing links
// a cast to its consumer). Ended in the reverse order, after the desktop.
class SessionBase {
public:
    // Logs go to `root`; the buses' configurations too.
    void Start(const e2e::Environment& env, const std::string& root, const std::string& runtime,
               const std::vector<BusService>& services);
    void Stop();
    ~SessionBase() { Stop(); }

    pid_t sessionManager() const { return wireplumber_->pid(); }

private:
    std::unique_ptr<e2e::Process> systemBus_, dbus_, pipewire_, wireplumber_;
};

}  // namespace wl

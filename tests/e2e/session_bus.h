#pragma once
// A D-Bus session bus of the test's own, with no services to start on
// demand, and optionally a recording notification server on it.
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

class SessionBus {
public:
    // `folder` holds the socket, the configuration and the record.
    explicit SessionBus(const std::string& folder);
    ~SessionBus();
    const std::string& address() const { return address_; }
    std::string env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

    // Starts the recording notification server; false if it did not come up.
    bool StartRecorder(bool hang = false);
    void StopRecorder();
    // "summary<TAB>body" of each notification received, in order.
    std::vector<std::string> Received() const;

private:
    std::string folder_;
    std::string address_;
    std::unique_ptr<Process> daemon_;
    std::unique_ptr<Process> recorder_;
};

}  // namespace e2e

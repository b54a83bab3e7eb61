#pragma once
// Desktop notifications over the session bus (org.freedesktop.Notifications),
// sent by a thread of their own, so a server that hangs or a bus that never
// answers costs the interface thread nothing.
#include <memory>
#include <string>

#include "platform/notifier.h"

namespace platform::desktop {

class DbusNotifier : public Notifier {
public:
    // `busAddress` empty: notifications go nowhere (dbus::SessionBusAddress()).
    explicit DbusNotifier(std::string busAddress);
    // Gives queued notifications a moment, then abandons any call in progress.
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    // Queued; when the sender is stuck, only the newest few wait.
    void Notify(const std::string& summary, const std::string& body) override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    bool toldNoBus_ = false;
};

}  // namespace platform::desktop

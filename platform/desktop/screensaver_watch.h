#pragma once
// The lock state from the lockers a desktop may have: the freedesktop and
// GNOME screen savers on the session bus (GetActive, ActiveChanged) and
// logind's LockedHint for our session on the system bus. A thread of its
// own listens to their signals; the screen counts as locked while any says so.
//
// Any client of the session bus may send a signal named ActiveChanged, so
// one counts only from the unique name that owns the locker's well-known
// name at that moment; when the name changes hands the new owner is asked.
#include <memory>
#include <string>

#include "platform/lock_watch.h"

namespace platform::desktop {

class ScreenSaverWatch : public LockWatch {
public:
    // Empty addresses: the session's bus and the system bus as usual.
    ScreenSaverWatch(std::string sessionAddress, std::string systemAddress);
    ~ScreenSaverWatch() override;
    ScreenSaverWatch(const ScreenSaverWatch&) = delete;
    ScreenSaverWatch& operator=(const ScreenSaverWatch&) = delete;

    void Start() override;
    bool Locked() const override;
    bool Known() const override;
    bool Hears() const override;

    // How long Known waits for lockers that do not answer.
    static constexpr int kAnswerWaitMs = 1000;

    struct Worker;

private:
    std::unique_ptr<Worker> worker_;
};

}  // namespace platform::desktop

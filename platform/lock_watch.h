#pragma once
// Whether the desktop's screen is locked, as the desktop's lockers say it
// over their buses. The answer is kept up to date from their signals, so
// asking costs nothing and a lock between two cycles is known at once.
namespace platform {

class LockWatch {
public:
    virtual ~LockWatch() = default;
    // Starts listening; until then, and where no locker answers, unlocked.
    virtual void Start() = 0;
    virtual bool Locked() const = 0;
};

}  // namespace platform

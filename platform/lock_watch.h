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
    // False from Start until every locker has said what it says now (or a
    // second has passed): until then Locked's "no" is no answer yet, and a
    // screen that started locked must not be taken for an unlocked one.
    virtual bool Known() const { return true; }
    // Whether any locker can be heard here at all (a session bus, or logind
    // for this session); true while that is not known yet.
    virtual bool Hears() const { return true; }
};

}  // namespace platform

#pragma once
// The signal rules of the whole process, set once at its start before any
// thread runs, so every thread inherits them and nothing changes them later
// (a disposition changed while threads run races with all of them).
//
// SIGPIPE is ignored: a client of the instance socket, a log reader or a
// server that goes away turns a write into EPIPE instead of ending us.
// SIGIO is blocked in every thread: a reader that opens a file we hold a
// write lease on raises it, and its default action would end the process.
// Blocked, it stays pending until the lease holder takes it.
//
// SIGTERM and SIGHUP (a service manager, a shutdown, a terminal that
// closes) are blocked in every thread too, once the program is the panel,
// and read from a descriptor by the interface thread: the program then ends
// as a session end should, with its settings stored, never in the middle of
// whatever a thread was doing.
#include <spawn.h>

#include <string>

namespace platform {

// Call first in main (and in a test process before it starts threads).
void PrepareProcessSignals();
// True once PrepareProcessSignals ran: leases are safe to take.
bool ProcessSignalsPrepared();
// Takes a SIGIO that is pending for the process, without waiting.
void TakePendingSigio();
// A spawned program starts with the default signal rules, not ours.
void DefaultSignalsForChild(posix_spawnattr_t* attributes);

// Call before any thread starts (not in a helper the program runs of itself).
void BlockSessionEndSignals();
// A non-blocking descriptor that becomes readable when SIGTERM or SIGHUP
// arrives; -1 when there is none.
int OpenSessionEndSignals();
// The name of the signal waiting on `fd` ("SIGTERM"), empty for none.
std::string TakeSessionEndSignal(int fd);

}  // namespace platform

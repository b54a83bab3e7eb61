#pragma once
// The program's log: one line per event on standard error, with a local
// timestamp, so journald keeps it when the program runs from a user unit.
#include <string>

namespace platform {

// Writes "YYYY-MM-DD HH:MM:SS quorvane: <text>" and a line end in one write.
void LogLine(const std::string& text);

// Per-cycle lines are written only when verbose logging is on (off by default).
void SetVerboseLog(bool on);
bool VerboseLog();

}  // namespace platform

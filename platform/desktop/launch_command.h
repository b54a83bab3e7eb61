#pragma once
// How a desktop entry names this program: by its bare name when that is
// what PATH finds, else by the absolute path of the running executable (a
// build folder, an unpacked copy), so that the desktop starts this very copy.
#include <string>

namespace platform::desktop {

constexpr const char* kProgramName = "quorvane";

// The running executable's absolute path; empty when it cannot be told.
std::string RunningExecutable();

// `kProgramName` when the first `kProgramName` on `pathVariable` is the file
// `running`, else `running` itself; the bare name when `running` is empty.
std::string LaunchProgram(const std::string& running, const std::string& pathVariable);

// `program` as the first word of an Exec= value: quoted when it holds a
// blank or a reserved character, with the escapes a desktop entry's string
// value needs, so that the desktop splits it back into exactly `program`.
std::string ExecWord(const std::string& program);

}  // namespace platform::desktop

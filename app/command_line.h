#pragma once
// The program's options. Without any, the program is the plain control panel.
#include <string>

namespace app {

struct Options {
    bool help = false;
    bool version = false;
    bool start = false;      // start grabbing once the panel is up
    bool minimized = false;  // the panel starts iconified
    bool verbose = false;    // a log line per cycle
    bool pause = false;      // tell the running instance to publish the paused frame
    bool resume = false;     // ... and the screen again
    std::string error;       // why the command line was refused; empty when it was not
};

Options ParseCommandLine(int argc, char** argv);

// The --help text.
std::string Usage();
// "quorvane 2.1": the version the About box names too
std::string VersionText();

// What main prints and returns before anything else runs: true with
// `exitCode` set for --help, --version and a refused command line.
bool AnswerWithoutPanel(const Options& options, int* exitCode);

}  // namespace app

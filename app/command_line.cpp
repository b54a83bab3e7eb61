#include "app/command_line.h"

#include <getopt.h>

#include <cstdio>

#include "res/version.h"

namespace app {

Options ParseCommandLine(int argc, char** argv) {
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},   {"version", no_argument, nullptr, 'V'},
        {"start", no_argument, nullptr, 's'},  {"minimized", no_argument, nullptr, 'm'},
        {"verbose", no_argument, nullptr, 'v'}, {"pause", no_argument, nullptr, 'p'},
        {"resume", no_argument, nullptr, 'r'},  {nullptr, 0, nullptr, 0},
    };
    Options options;
    optind = 0;  // a fresh scan, also when called more than once
    opterr = 0;  // the refusal is told in our words
    int c;
    while ((c = getopt_long(argc, argv, "+hV", kOptions, nullptr)) != -1) {
        switch (c) {
            case 'h': options.help = true; break;
            case 'V': options.version = true; break;
            case 's': options.start = true; break;
            case 'm': options.minimized = true; break;
            case 'v': options.verbose = true; break;
            case 'p': options.pause = true; break;
            case 'r': options.resume = true; break;
            default: {
                const std::string word = argv[optind - 1];
                options.error = word.compare(0, 2, "--") == 0 || !optopt
                                    ? "unknown option '" + word + "'"
                                    : std::string("unknown option '-") + static_cast<char>(optopt) + "'";
                return options;
            }
        }
    }
    if (optind < argc) options.error = std::string("unexpected argument '") + argv[optind] + "'";
    else if (options.pause && options.resume) options.error = "--pause and --resume together";
    return options;
}

std::string Usage() {
    return "Usage: quorvane [OPTION]...\n"
           "Publish the screen as a web page. Without options the control panel opens.\n"
           "\n"
           "      --start      start grabbing as soon as the panel is up\n"
           "      --minimized  start with the panel iconified\n"
           "      --verbose    log a line for every cycle on standard error\n"
           "      --pause      tell the running instance to publish a paused picture\n"
           "      --resume     tell it to publish the screen again\n"
           "  -h, --help       show this help and exit\n"
           "  -V, --version    show the version and exit\n"
           "\n"
           "A second start for the same display raises the running panel (and with\n"
           "--start starts grabbing there) and exits.\n";
}

std::string VersionText() { return std::string("quorvane ") + QUORVANE_VERSION + "\n"; }

bool AnswerWithoutPanel(const Options& options, int* exitCode) {
    if (!options.error.empty()) {
        // One line naming the fault and where help is, as GNU tools answer.
        std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help'.\n", options.error.c_str());
        *exitCode = 2;
        return true;
    }
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        *exitCode = 0;
        return true;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        *exitCode = 0;
        return true;
    }
    return false;
}

}  // namespace app

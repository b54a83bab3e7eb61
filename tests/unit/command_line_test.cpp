// The options, as getopt_long reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "res/dialog_template.h"

namespace {

app::Options Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quorvane");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return app::ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, ReadsEachOptionAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool help, version, start, minimized, verbose;
        std::string error;
    } cases[] = {
        {{}, false, false, false, false, false, ""},
        {{"--start", "--minimized"}, false, false, true, true, false, ""},
        {{"--minimized", "--verbose", "--start"}, false, false, true, true, true, ""},
        {{"--help"}, true, false, false, false, false, ""},
        {{"--version"}, false, true, false, false, false, ""},
        {{"-h"}, true, false, false, false, false, ""},
        {{"-V"}, false, true, false, false, false, ""},
        {{"-hV"}, true, true, false, false, false, ""},
        {{"--sta"}, false, false, true, false, false, ""},  // an unambiguous prefix, as getopt_long allows
        {{"--bogus"}, false, false, false, false, false, "unknown option '--bogus'"},
        {{"-s"}, false, false, false, false, false, "unknown option '-s'"},
        {{"--help=yes"}, false, false, false, false, false, "unknown option '--help=yes'"},
        {{"--start", "file.html"}, false, false, true, false, false, "unexpected argument 'file.html'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        app::Options o = Parse(c.args);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.start, c.start);
        EXPECT_EQ(o.minimized, c.minimized);
        EXPECT_EQ(o.verbose, c.verbose);
        EXPECT_EQ(o.error, c.error);
    }
}

TEST(CommandLine, PauseAndResumeAreForTheRunningInstanceOneAtATime) {
    EXPECT_TRUE(Parse({"--pause"}).pause);
    EXPECT_TRUE(Parse({"--resume"}).resume);
    EXPECT_FALSE(Parse({"--resume"}).pause);
    EXPECT_EQ(Parse({"--pause", "--resume"}).error, "--pause and --resume together");
    EXPECT_EQ(Parse({"-p"}).error, "unknown option '-p'");
}

// "quorvane 2.1" from --version and "Quorvane Version 2.1" in the About box.
TEST(CommandLine, VersionIsTheOneTheAboutBoxNames) {
    std::string version = app::VersionText();
    ASSERT_EQ(version.compare(0, 9, "quorvane "), 0) << version;
    version = version.substr(9, version.size() - 10);
    const res::DialogTemplate& about = res::AboutDialogTemplate();
    bool named = false;
    for (size_t i = 0; i < about.controlCount; ++i) {
        named = named || std::string(about.controls[i].caption) == "Quorvane Version " + version;
    }
    EXPECT_TRUE(named) << version;
}

}  // namespace

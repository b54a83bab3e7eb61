// The status file on disk: both files replaced whole while a reader reads
// them, and "Open page" handing its address to xdg-open as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/desktop/open_in_browser.h"
#include "temp_files.h"
#include "webpage/status_file.h"

namespace {

using testfiles::ReadFile;

TEST(StatusFileOnDisk, AReaderSeesAWholeFileWhileItIsReplaced) {
    testfiles::TempFolder temp;
    const std::string folder = temp.path() + "/";
    // Two records of different lengths, so a torn read cannot look whole.
    webpage::PublishStatus small, large;
    small.state = webpage::PublishState::Grabbing;
    small.image = "Quorvane.jpg";
    large = small;
    large.state = webpage::PublishState::Failing;
    large.host = std::string(3000, 'h');
    const std::string wholeJson[] = {webpage::ComposeStatusJson(small), webpage::ComposeStatusJson(large)};
    const std::string wholeScript[] = {webpage::ComposeStatusScript(small), webpage::ComposeStatusScript(large)};
    ASSERT_EQ(webpage::WriteStatusFiles(folder, small), 1);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) webpage::WriteStatusFiles(folder, i % 2 ? small : large);
        done = true;
    });
    int reads = 0, torn = 0;
    while (!done) {
        const std::string json = ReadFile(folder + "Quorvane.json");
        const std::string script = ReadFile(folder + "Quorvane.js");
        torn += json != wholeJson[0] && json != wholeJson[1];
        torn += script != wholeScript[0] && script != wholeScript[1];
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 10);
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(temp.Names(), (std::set<std::string>{"Quorvane.js", "Quorvane.json"}));
    struct stat st {};
    ASSERT_EQ(stat((folder + "Quorvane.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0044, 0044u) << "a web server must be able to read it";
}

TEST(StatusFileOnDisk, AFolderThatIsGoneFailsWithTheCause) {
    std::string failure;
    EXPECT_EQ(webpage::WriteStatusFiles("/nonexistent-quorvane-folder/", webpage::PublishStatus{}, &failure), 0);
    EXPECT_EQ(failure, "No such file or directory");
}

TEST(OpenInBrowser, TheAddressIsOneArgumentThatNoShellReads) {
    testfiles::TempFolder temp;
    const std::string script = temp.path() + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/args\"\n";
    chmod(script.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (temp.path() + ":" + saved).c_str(), 1);
    const std::string address = "file:///tmp/a b;$(touch " + temp.path() + "/owned)`id`.html";
    const bool started = platform::desktop::OpenInBrowser(address);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    // The opener runs on its own: wait for what it wrote.
    for (int i = 0; i < 200 && !testfiles::Exists(temp.path() + "/args"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (int i = 0; i < 200 && ReadFile(temp.path() + "/args").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(ReadFile(temp.path() + "/args"), "1|" + address + "|");
    EXPECT_FALSE(testfiles::Exists(temp.path() + "/owned"));
}

}  // namespace

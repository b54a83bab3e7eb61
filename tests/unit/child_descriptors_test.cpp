// The children we start (ssh, xdg-open and the browser it starts) get only
// standard input, output and error: descriptors that whatever started us
// left open without close-on-exec never reach them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/desktop/open_in_browser.h"
#include "platform/sftp/ssh_child.h"
#include "temp_files.h"

namespace {

// Two descriptors as a session manager might leave them: inheritable.
class InheritedDescriptors : public testing::Test {
protected:
    void SetUp() override {
        int null = open("/dev/null", O_RDONLY);
        ASSERT_GE(null, 0);
        for (int fd : kLeft) ASSERT_EQ(dup2(null, fd), fd);
        close(null);
    }
    void TearDown() override {
        for (int fd : kLeft) close(fd);
    }
    static std::set<int> Numbers(const std::string& listing) {
        std::set<int> out;
        std::istringstream in(listing);
        for (int n = 0; in >> n;) out.insert(n);
        return out;
    }
    static constexpr int kLeft[] = {200, 251};
};

TEST_F(InheritedDescriptors, NeverReachTheSshChild) {
    platform::sftp::SshChild child;
    platform::sftp::SshCommand command;
    // ls in the place of ssh: it lists what it was started with.
    command.argv = {"ls", "-1", "/proc/self/fd"};
    command.env = {std::string("PATH=") + std::getenv("PATH")};
    std::string error;
    ASSERT_TRUE(child.Start(command, &error)) << error;
    std::string listing;
    for (;;) {
        pollfd p{child.fd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        char block[512];
        ssize_t n = read(child.fd(), block, sizeof block);
        if (n <= 0) break;
        listing.append(block, static_cast<size_t>(n));
    }
    child.Stop();
    std::set<int> open = Numbers(listing);
    EXPECT_TRUE(open.count(0) && open.count(1) && open.count(2)) << listing;
    for (int fd : kLeft) EXPECT_EQ(open.count(fd), 0u) << "descriptor " << fd << " reached ssh: " << listing;
}

TEST_F(InheritedDescriptors, NeverReachTheOpenerNorTheBrowser) {
    testfiles::TempFolder temp;
    // The opener lists its descriptors, which the browser it starts would inherit.
    const std::string script = temp.path() + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nd=$(dirname \"$0\")\nls -1 /proc/$$/fd > \"$d/fds.part\"\n"
                             "mv \"$d/fds.part\" \"$d/fds\"\n";
    chmod(script.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (temp.path() + ":" + saved).c_str(), 1);
    const bool started = platform::desktop::OpenInBrowser("file:///nowhere.html");
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    const std::string listed = temp.path() + "/fds";
    for (int i = 0; i < 400 && !testfiles::Exists(listed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(listed);
    std::stringstream text;
    text << in.rdbuf();
    std::set<int> open = Numbers(text.str());
    EXPECT_TRUE(open.count(0) && open.count(2)) << text.str();
    for (int fd : kLeft) EXPECT_EQ(open.count(fd), 0u) << "descriptor " << fd << " reached xdg-open: " << text.str();
}

}  // namespace

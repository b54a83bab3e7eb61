// The program itself publishing to a real OpenSSH server: grabbing with
// uploads on puts a whole image and the page on the server, the Upload
// button opens its dialog, and Close ends the program promptly with the
// upload values kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "panel_fixture.h"
#include "tests/page/child_process.h"
#include "tests/publish/jpeg_bytes.h"
#include "tests/publish/servers.h"

namespace e2e {

namespace {

class UploadE2e : public PanelTest {
protected:
    void ClickControl(unsigned long panel, int x, int y, int w, int h) {
        XSession::Geometry g = x_->WindowGeometry(panel);
        x_->ClickAt(panel, (x + w / 2) * g.width / kPanelWidthUnits, (y + h / 2) * g.height / kPanelHeightUnits);
    }
};

TEST_F(UploadE2e, GrabbingPublishesToTheServerAndCloseKeepsTheDestination) {
    pagetest::AdoptOrphans();
    publishtest::SshServer ssh;
    ASSERT_TRUE(ssh.Start(dir_.path() + "/ssh"));
    // The program's user has the key and knows the server.
    ASSERT_EQ(publishtest::Shell("mkdir -p '" + home() + "' && cp -r '" + ssh.home + "/.ssh' '" + home() + "/'"), 0);
    const std::string remote = dir_.path() + "/ssh/www";
    const std::string url = ssh.Url(remote + "/");
    WriteSettings(1, "Test page", {}, "\"Upload URL\"=\"" + url + "\"\n\"Upload on\"=hex:01,00,00,00\n");
    StartProgram();
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    x_->Key("alt+g");
    std::string image, page;
    EXPECT_TRUE(WaitUntil(
        [&] {
            image = publishtest::ReadFile(remote + "/Quorvane.jpg");
            page = publishtest::ReadFile(remote + "/cam.html");
            return !image.empty() && !page.empty();
        },
        kPatience))
        << programLog();
    EXPECT_TRUE(publishtest::DecodesWhole(image));
    EXPECT_NE(page.find("Quorvane.jpg"), std::string::npos);

    // The Upload button, under Browse, opens the dialog; Escape closes it.
    ClickControl(panel, 209, 45, 44, 13);
    ASSERT_NE(x_->WaitForActiveWindow("Upload"), 0u);
    x_->Key("Escape");
    EXPECT_TRUE(x_->WaitForNoWindow("Upload"));

    ASSERT_TRUE(x_->WaitUntilActive(panel));
    x_->Key("alt+g");  // Close is greyed while grabbing
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(15), 0) << programLog();
    const std::string stored = publishtest::ReadFile(settingsPath());
    EXPECT_NE(stored.find("\"Upload URL\"=\"" + url + "\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Upload on\"=hex:01,00,00,00"), std::string::npos) << stored;
}

// A restart that ends the sessions too: the listener's children, by pid, then the listener.
void StopWithItsSessions(publishtest::SshServer& ssh) {
    const pid_t listener = ssh.process.pid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = ReadFile(entry.path().string() + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == listener) kill(std::stoi(name), SIGKILL);
    }
    ssh.process.Stop();
}

// Stopped with its sessions and started again with a new host key.
void RestartWithANewKey(publishtest::SshServer& ssh) {
    StopWithItsSessions(ssh);
    ASSERT_EQ(publishtest::Shell("rm -f '" + ssh.root + "/host_key' '" + ssh.root + "/host_key.pub' && ssh-keygen -q -t ed25519 -N '' -f '" + ssh.root + "/host_key'"), 0);
    ASSERT_TRUE(ssh.Run());
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Stop, the server restarted with a new host key and its sessions ended
// (every upload now refused), Start: the local image comes with the first
// cycle, whatever the uploads are doing; and the page, unchanged, is not
// written (and synced) again.
TEST_F(UploadE2e, AStartAfterTheServerChangedItsKeyWritesItsImageAtOnce) {
    pagetest::AdoptOrphans();
    publishtest::SshServer ssh;
    ASSERT_TRUE(ssh.Start(dir_.path() + "/ssh"));
    ASSERT_EQ(publishtest::Shell("mkdir -p '" + home() + "' && cp -r '" + ssh.home + "/.ssh' '" + home() + "/'"), 0);
    const std::string remote = dir_.path() + "/ssh/www";
    WriteSettings(1, "Test page", {},
                  "\"Upload URL\"=\"" + ssh.Url(remote + "/") + "\"\n\"Upload on\"=hex:01,00,00,00\n");
    StartProgram({"--verbose"});
    unsigned long panel = WaitForPanel();
    ASSERT_NE(panel, 0u);
    const std::string image = webDir() + "/Quorvane.jpg";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        x_->Key("alt+g");
        ASSERT_TRUE(WaitUntil([&] { return FileExists(image); }, kPatience)) << programLog();
        ino_t first = Inode(image);
        ASSERT_TRUE(WaitUntil([&] { return Inode(image) != first; }, kPatience));
        x_->Key("alt+g");  // Stop
        RestartWithANewKey(ssh);
        ino_t stopped = Inode(image);
        const ino_t page = Inode(webDir() + "/cam.html");
        const double start = pagetest::Now();
        x_->Key("alt+g");
        ASSERT_TRUE(WaitUntil([&] { return Inode(image) != stopped; }, kPatience)) << programLog();
        EXPECT_EQ(Inode(webDir() + "/cam.html"), page) << "the same page was written again";
        std::cout << "round " << round << ": the first image " << pagetest::Now() - start << " s after Start\n";
        x_->Key("alt+g");
        RestartWithANewKey(ssh);
        ASSERT_EQ(publishtest::Shell("echo '" + ssh.HostKeyLine() + "' > '" + home() + "/.ssh/known_hosts'"), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return programLog().find("is not the one in ~/.ssh/known_hosts") != std::string::npos; },
                          kPatience))
        << "the new key was never met: " << programLog();
}

}  // namespace

}  // namespace e2e

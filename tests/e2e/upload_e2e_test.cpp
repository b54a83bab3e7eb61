// The program itself publishing to a real OpenSSH server: grabbing with
// uploads on puts a whole image and the page on the server, the Upload
// button opens its dialog, and Close ends the program promptly with the
// upload values kept.
#include <gtest/gtest.h>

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

}  // namespace

}  // namespace e2e

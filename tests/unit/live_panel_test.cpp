// The page style on the control panel, with real files in a temporary
// folder: its stored value, the page each style writes, the status file
// through Start, cycles, failures, Stop and Close, and "Open page".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/page_address.h"
#include "dialog_fixture.h"
#include "publish/address_names.h"
#include "publish/upload_worker.h"
#include "tests/fakes/fake_transfer.h"
#include "settings/settings_store.h"
#include "temp_files.h"
#include "webpage/page_writer.h"
#include "webpage/status_file.h"

using namespace res;

using testfiles::Exists;
using testfiles::ReadFile;

namespace {

class LivePanel : public DialogFixture {
protected:
    void SetUp() override {
        folder = temp.path() + "/web dir";
        std::filesystem::create_directories(folder);
        Open();
        chooser.answer = folder + "/index.html";
        Click(IDC_BROWSE);
        TypeAndLeave(IDC_RATE, "5");
        Click(IDC_GRAB_SCREEN);
        screen.Fill(0x336699);
    }
    void Reopen() {
        dlg.reset();
        dialog = platform::DialogModel();
        Open();
    }
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(1);
    }
    // Whole cycles: begin, page, image, and the wait up to the next.
    void Cycles(int count) {
        for (int i = 0; i < count * 5; ++i) Tick();
    }
    std::string Json() const { return ReadFile(folder + "/Quorvane.json"); }
    std::string Script() const { return ReadFile(folder + "/Quorvane.js"); }
    // The status the files should hold now.
    webpage::PublishStatus Expected(webpage::PublishState state, int64_t since, int64_t updated) {
        webpage::PublishStatus p = values.publish;
        p.state = state;
        p.since = since;
        p.updated = updated;
        return p;
    }

    testfiles::TempFolder temp;
    std::string folder;
};

TEST_F(LivePanel, ClassicByDefaultWritesTheClassicPageAndNoStatusFile) {
    EXPECT_EQ(dialog.Selection(IDC_PAGE_STYLE), 0);
    EXPECT_EQ(dialog.SelectedText(IDC_PAGE_STYLE), "Classic");
    Click(IDC_START_STOP);
    Cycles(2);
    Click(IDC_START_STOP);
    Click(IDOK);
    const std::string page = ReadFile(folder + "/index.html");
    EXPECT_EQ(page.rfind("<html>\n<meta http-equiv=\"Refresh\"content=\"5\"><head>", 0), 0u) << page;
    EXPECT_FALSE(Exists(folder + "/Quorvane.json"));
    EXPECT_FALSE(Exists(folder + "/Quorvane.js"));
    // Never chosen: the key keeps the values it had.
    EXPECT_EQ(registry.values.count("Page style"), 0u);
}

TEST_F(LivePanel, LiveStatusFollowsStartCyclesStopAndClose) {
    Pick(IDC_PAGE_STYLE, 1);
    const int64_t started = clock.now;
    Click(IDC_START_STOP);
    EXPECT_FALSE(dialog.IsEnabled(IDC_PAGE_STYLE));  // like the page's other inputs
    // Before the first image: grabbing, and no picture yet.
    EXPECT_EQ(Json(), webpage::ComposeStatusJson(Expected(webpage::PublishState::Grabbing, started, 0)));
    EXPECT_NE(Json().find("\"updated\": null"), std::string::npos);
    // What a page of all PCs links to: this page, whatever its name.
    EXPECT_NE(Json().find("\"page\": \"index.html\","), std::string::npos) << Json();
    int64_t lastImage = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        Cycles(1);
        struct stat st {};
        ASSERT_EQ(stat((folder + "/Quorvane.jpg").c_str(), &st), 0);
        const webpage::PublishStatus& p = values.publish;
        EXPECT_GT(p.updated, lastImage) << "each cycle's image moves the time";
        lastImage = p.updated;
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 240);
        EXPECT_EQ(p.bytes, static_cast<uint64_t>(st.st_size));
        EXPECT_EQ(p.image, "Quorvane.jpg");
        EXPECT_EQ(p.intervalSeconds, 5);
        // The name "%h" stands for, not the full host name.
        EXPECT_EQ(p.host, publish::ThisPcNames().host);
        EXPECT_EQ(Json(), webpage::ComposeStatusJson(Expected(webpage::PublishState::Grabbing, started, lastImage)));
        std::string json = Json();
        json.pop_back();
        EXPECT_EQ(Script(), "quorvaneStatus(" + json + ");\n");
    }
    const std::string page = ReadFile(folder + "/index.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    clock.now += 2;
    const int64_t stopped = clock.now;
    Click(IDC_START_STOP);
    EXPECT_EQ(Json(), webpage::ComposeStatusJson(Expected(webpage::PublishState::Stopped, stopped, lastImage)));
    // Close writes it again (Close is only there while stopped).
    std::filesystem::remove(folder + "/Quorvane.json");
    clock.now += 3;
    Click(IDOK);
    EXPECT_EQ(Json(), webpage::ComposeStatusJson(Expected(webpage::PublishState::Stopped, stopped, lastImage)));
    EXPECT_EQ(registry.values["Page style"].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(registry.values["Page style"].type, platform::REG_BINARY);
}

TEST_F(LivePanel, EscapeWhileGrabbingSaysStoppedAtThatMoment) {
    Pick(IDC_PAGE_STYLE, 1);
    Click(IDC_START_STOP);
    Cycles(1);
    clock.now += 1;
    const int64_t escaped = clock.now;
    dlg->OnCancel();
    EXPECT_EQ(values.publish.state, webpage::PublishState::Stopped);
    EXPECT_EQ(values.publish.since, escaped);
    EXPECT_NE(Json().find("\"state\": \"stopped\""), std::string::npos) << Json();
    // Escape saves nothing: the style was not stored.
    EXPECT_EQ(registry.values.count("Page style"), 0u);
}

TEST_F(LivePanel, AFailedImageSaysFailingUntilTheNextOneIsWritten) {
    Pick(IDC_PAGE_STYLE, 1);
    Click(IDC_KEEP_GOING);
    Click(IDC_START_STOP);
    Cycles(1);
    const int64_t good = values.publish.updated;
    // A target its owner may not write counts as read-only: the write fails.
    const std::string image = folder + "/Quorvane.jpg";
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Failing);
    EXPECT_EQ(values.publish.updated, good) << "the picture is the old one";
    EXPECT_NE(Json().find("\"state\": \"failing\""), std::string::npos) << Json();
    const int64_t failedSince = values.publish.since;
    Cycles(1);
    EXPECT_EQ(values.publish.since, failedSince) << "still the same failure";
    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Grabbing);
    EXPECT_GT(values.publish.updated, good);
    EXPECT_NE(Json().find("\"state\": \"grabbing\""), std::string::npos);
}

TEST_F(LivePanel, PausedFramesSayPausedAcrossFailuresAndRestarts) {
    Pick(IDC_PAGE_STYLE, 1);
    Click(IDC_KEEP_GOING);
    Click(IDC_START_STOP);
    Cycles(1);
    dlg->RequestPause(true);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Paused);
    const int64_t pausedSince = values.publish.since;
    const int64_t firstPaused = values.publish.updated;
    EXPECT_NE(Json().find("\"state\": \"paused\""), std::string::npos) << Json();
    Cycles(1);
    EXPECT_EQ(values.publish.since, pausedSince);
    EXPECT_GT(values.publish.updated, firstPaused) << "the paused frames are pictures too";
    // A failed write, then the next paused frame: paused again, not grabbing.
    const std::string image = folder + "/Quorvane.jpg";
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Failing);
    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Paused);
    // Stop and Start while the pause holds: the first frame says paused.
    Click(IDC_START_STOP);
    Click(IDC_START_STOP);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Paused);
    dlg->RequestPause(false);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Grabbing);
    EXPECT_NE(Json().find("\"state\": \"grabbing\""), std::string::npos);
}

TEST_F(LivePanel, StoredStyleIsShownAndUnknownOrMissingIsClassicWithoutAFailure) {
    const struct {
        std::vector<uint8_t> bytes;  // empty: no value
        int selection;
    } cases[] = {{{}, 0}, {{0, 0, 0, 0}, 0}, {{1, 0, 0, 0}, 1}, {{1}, 1}, {{2, 0, 0, 0}, 0}, {{1, 0, 0, 0, 0}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        registry.values.erase("Page style");
        if (!c.bytes.empty()) registry.values["Page style"] = {platform::REG_BINARY, c.bytes};
        Reopen();
        EXPECT_EQ(dialog.Selection(IDC_PAGE_STYLE), c.selection);
        EXPECT_EQ(s().pageStyle, c.selection);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(settings::LoadSettings(registry, values.store.key, s(), boxes), 0);
    }
}

TEST_F(LivePanel, OpenPageOpensTheFileOrThePublicAddressOfTheUpload) {
    std::vector<std::string> opened;
    app::Services withBrowser = services();
    withBrowser.openInBrowser = [&opened](const std::string& address) {
        opened.push_back(address);
        return true;
    };
    dlg.reset();
    dialog = platform::DialogModel();
    dlg = std::make_unique<app::CGrabDlg>(withBrowser, values, "/home/ann/");
    dlg->OnInitDialog();
    values.settings.pagePath = folder + "/my page#1.html";
    Click(IDC_OPEN_PAGE);
    publish::UploadSettings upload;
    upload.url = "sftp://web@example.net/www/screens/";
    upload.on = 1;
    upload.publicUrl = "https://example.net/screens/";
    dlg->SetUploadSettings(upload);
    Click(IDC_OPEN_PAGE);
    upload.publicUrl = "https://example.net/screens/live";
    dlg->SetUploadSettings(upload);
    Click(IDC_OPEN_PAGE);
    upload.publicUrl = "https://example.net/screens/%h/";
    dlg->SetUploadSettings(upload);
    Click(IDC_OPEN_PAGE);
    // Uploads off, or no public address: the file on disk.
    upload.on = 0;
    dlg->SetUploadSettings(upload);
    Click(IDC_OPEN_PAGE);
    ASSERT_EQ(opened.size(), 5u);
    const std::string file = "file://" + temp.path() + "/web%20dir/my%20page%231.html";
    EXPECT_EQ(opened[0], file);
    EXPECT_EQ(opened[1], "https://example.net/screens/my%20page%231.html");
    EXPECT_EQ(opened[2], "https://example.net/screens/live");
    EXPECT_EQ(opened[3], "https://example.net/screens/" + publish::ThisPcNames().host + "/my%20page%231.html");
    EXPECT_EQ(opened[4], file);
}

// Turning uploads on (or moving them) while grabbing: the new place gets
// the page with its first upload, not only after the next change of title.
TEST_F(LivePanel, TheFirstUploadAfterAChangeOfTheUploadSettingsTakesThePage) {
    auto transfer = std::make_unique<fakes::FakeTransfer>();
    fakes::FakeTransfer* server = transfer.get();
    publish::UserEnvironment env;
    env.home = temp.path();
    env.sshAgent = true;
    publish::UploadWorker worker(std::move(transfer), env);
    app::Services withUploads = services();
    withUploads.uploads = &worker;
    dlg.reset();
    dialog = platform::DialogModel();
    dlg = std::make_unique<app::CGrabDlg>(withUploads, values, "/home/ann/");
    dlg->OnInitDialog();
    Click(IDC_BROWSE);
    TypeAndLeave(IDC_RATE, "5");
    Click(IDC_GRAB_SCREEN);
    Pick(IDC_PAGE_STYLE, 1);
    Click(IDC_START_STOP);
    Cycles(2);
    ASSERT_TRUE(server->Requests().empty());
    auto pagesSentTo = [&](const std::string& folder) {
        EXPECT_TRUE(worker.WaitIdle(std::chrono::milliseconds(10000)));
        int pages = 0;
        for (const platform::TransferRequest& r : server->Requests())
            if (r.url == "sftp://example.net" + folder + ".index.html.upload") ++pages;
        return pages;
    };
    publish::UploadSettings upload;
    upload.url = "sftp://web@example.net/www/";
    upload.on = 1;
    for (const char* folder : {"/www/", "/www/moved/"}) {
        SCOPED_TRACE(folder);
        upload.url = std::string("sftp://web@example.net") + folder;
        dlg->SetUploadSettings(upload);
        Cycles(2);
        EXPECT_EQ(pagesSentTo(folder), 1);
    }
    Click(IDC_START_STOP);
    worker.Close();
}

// A page path with "%h" and "%u": each PC writes its own folder under the
// shared one, made with its first page, and its status file says so.
TEST_F(LivePanel, ThePagePathTakesThisPcsNamesAndItsFolderIsMade) {
    const publish::AddressNames names = publish::ThisPcNames();
    chooser.answer = folder + "/%h/%u/index.html";
    Click(IDC_BROWSE);
    Pick(IDC_PAGE_STYLE, 1);
    Click(IDC_START_STOP);
    Cycles(1);
    const std::string own = folder + "/" + names.host + "/" + publish::FolderUserName(names.user) + "/";
    EXPECT_TRUE(Exists(own + "index.html"));
    EXPECT_TRUE(Exists(own + "Quorvane.jpg"));
    EXPECT_NE(ReadFile(own + "Quorvane.json").find("\"page\": \"index.html\""), std::string::npos);
    EXPECT_FALSE(Exists(folder + "/%h"));
    Click(IDC_START_STOP);
    // What cannot be made is told with its reason.
    chooser.answer = folder + "/no such folder/%h/index.html";
    Click(IDC_BROWSE);
    testing::internal::CaptureStderr();
    Click(IDC_START_STOP);
    Cycles(1);
    Click(IDC_START_STOP);
    // The line, which the image's failure takes over, says why too.
    EXPECT_NE(dlg->statusText().find(names.host + " cannot be made: No such file or directory"), std::string::npos)
        << dlg->statusText();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot write the page " + folder + "/no such folder/" + names.host + "/index.html: the folder " +
                       folder + "/no such folder/" + names.host + " cannot be made: No such file or directory"),
              std::string::npos)
        << log;
}

// The status file starts with grabbing: a panel opened and closed leaves none.
TEST_F(LivePanel, APanelThatNeverGrabbedLeavesNoStatusFile) {
    Pick(IDC_PAGE_STYLE, 1);
    Click(IDOK);
    EXPECT_FALSE(Exists(folder + "/Quorvane.json"));
    EXPECT_FALSE(Exists(folder + "/Quorvane.js"));
}

}  // namespace

namespace {

// "Open page" names the folder a web server should serve, and warns when the
// page was left in the home folder, whose every file would be on the web.
TEST(OpenPageTip, NamesTheFolderToServeAndWarnsOfTheHomeFolder) {
    EXPECT_EQ(app::OpenPageTip("/home/ann/www/", "/home/ann/"),
              "Opens the page in your browser. A web server should serve this folder only: /home/ann/www/");
    for (const char* shared : {"/home/ann/", "/"})
        EXPECT_NE(app::OpenPageTip(shared, "/home/ann/").find(std::string("written into ") + shared +
                                                              ": choose a folder of its own with Browse"),
                  std::string::npos)
            << shared;
}

TEST_F(LivePanel, TheTipOfOpenPageFollowsTheChosenFolder) {
    EXPECT_EQ(dialog.control(IDC_OPEN_PAGE).tip, app::OpenPageTip(folder + "/", "/home/ann/"));
    chooser.answer = "/home/ann/Quorvane.html";
    Click(IDC_BROWSE);
    EXPECT_NE(dialog.control(IDC_OPEN_PAGE).tip.find("choose a folder of its own"), std::string::npos);
}

}  // namespace

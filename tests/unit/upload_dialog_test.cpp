// The upload dialog and the panel's side of uploads: fields by scheme, a
// password that goes to the keyring and never into the settings file, a
// Test that runs off the interface thread, and the cycle handing its files
// to the upload thread.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "app/upload_dlg.h"
#include "program_run.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "settings_file_support.h"
#include "tests/fakes/fake_transfer.h"

namespace {

using namespace res;
using platform::Notification;
using settings_test::TempFolder;

class FakeKeyring : public platform::SecretStore {
public:
    bool Lookup(const std::string& address, std::string* password) override {
        auto it = kept.find(address);
        if (it == kept.end()) return false;
        *password = it->second;
        return true;
    }
    bool Store(const std::string& address, const std::string& password, std::string* error) override {
        if (!works) {
            *error = "no Secret Service is running";
            return false;
        }
        kept[address] = password;
        return true;
    }
    bool works = true;
    std::map<std::string, std::string> kept;
};

struct UploadDialog {
    explicit UploadDialog(const publish::UploadSettings& s = {}, app::ProbeRunner probe = nullptr)
        : dlg(model, s, &keyring, std::move(probe), {"kiosk-3", "ann"}) {
        dlg.OnInitDialog();
    }
    void Type(int id, const std::string& text) {
        model.UserSetText(id, text);
        dlg.OnCommand(id, Notification::KillFocus);
    }
    // OK with a password ends once the keyring has answered, as the modal loop's polls see.
    bool Click(int id) {
        bool ended = dlg.OnCommand(id, Notification::Clicked);
        return ended || (id == IDOK && dlg.WaitForKeyring());
    }

    platform::DialogModel model;
    FakeKeyring keyring;
    app::CUploadDlg dlg;
};

TEST(UploadDialogTest, FieldsFollowTheScheme) {
    struct Case {
        const char* address;
        bool password, s3, caFile;
    } cases[] = {
        {"sftp://cam@example.net/www/", true, false, false},
        {"ftps://cam@example.net/www/", true, false, true},
        {"ftp://cam@example.net/www/", true, false, true},
        {"https://example.net/dav/", true, false, true},
        {"http://nas.local/dav/", true, false, false},
        {"s3://bucket/cams/", false, true, true},
        {"sftp://", true, false, false},  // half typed
        {"", true, true, true},
    };
    UploadDialog d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        d.Type(IDC_UPLOAD_URL, c.address);
        EXPECT_EQ(d.model.IsEnabled(IDC_UPLOAD_PASSWORD), c.password);
        EXPECT_EQ(d.model.IsEnabled(IDC_UPLOAD_REGION), c.s3);
        EXPECT_EQ(d.model.IsEnabled(IDC_UPLOAD_PROFILE), c.s3);
        EXPECT_EQ(d.model.IsEnabled(IDC_UPLOAD_ENDPOINT), c.s3);
        EXPECT_EQ(d.model.IsEnabled(IDC_UPLOAD_CA_FILE), c.caFile);
        EXPECT_TRUE(d.model.IsEnabled(IDC_UPLOAD_ON));
    }
}

TEST(UploadDialogTest, APasswordGoesToTheKeyringAndOutOfTheAddress) {
    struct Case {
        const char* address;
        const char* passwordField;
        const char* kept;
    } cases[] = {
        {"ftps://ann:s3cret@example.net/cam/", "", "s3cret"},
        {"https://ann@example.net/dav/", "typed", "typed"},
        {"https://ann:in-url@example.net/dav/", "field wins", "field wins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        UploadDialog d;
        d.Type(IDC_UPLOAD_URL, c.address);
        d.model.UserSetText(IDC_UPLOAD_PASSWORD, c.passwordField);
        EXPECT_TRUE(d.Click(IDOK));
        EXPECT_TRUE(d.dlg.accepted());
        std::string address = publish::WithoutPassword(c.address);
        EXPECT_EQ(d.dlg.settings().url, address);
        ASSERT_EQ(d.keyring.kept.count(address), 1u);
        EXPECT_EQ(d.keyring.kept[address], c.kept);
    }
    // SFTP and S3 take no password: nothing is kept.
    UploadDialog d;
    d.Type(IDC_UPLOAD_URL, "sftp://cam@example.net/www/");
    EXPECT_TRUE(d.Click(IDOK));
    EXPECT_TRUE(d.keyring.kept.empty());
}

TEST(UploadDialogTest, OkStaysOpenWhenTheAddressIsWrongOrThePasswordCannotBeKept) {
    UploadDialog d;
    d.Type(IDC_UPLOAD_URL, "scp://cam@example.net/");
    EXPECT_FALSE(d.Click(IDOK));
    EXPECT_NE(d.model.Text(IDC_UPLOAD_RESULT).find("cannot use"), std::string::npos);

    d.keyring.works = false;
    d.Type(IDC_UPLOAD_URL, "ftps://ann:s3cret@example.net/cam/");
    EXPECT_FALSE(d.Click(IDOK));
    EXPECT_FALSE(d.dlg.accepted());
    const std::string& said = d.model.Text(IDC_UPLOAD_RESULT);
    EXPECT_NE(said.find("no Secret Service"), std::string::npos) << said;
    EXPECT_NE(said.find("~/.netrc"), std::string::npos) << said;
    EXPECT_NE(said.find("machine example.net login ann"), std::string::npos) << said;
    EXPECT_EQ(d.model.Text(IDC_UPLOAD_URL), "ftps://ann@example.net/cam/");
    // Without the password it goes through (curl reads ~/.netrc), once the
    // address viewers use is one a browser opens.
    for (const char* wrong : {"ftp://example.net/cam/", "https://", "https://a b/", "-h", "javascript:x"}) {
        d.Type(IDC_UPLOAD_PUBLIC_URL, wrong);
        EXPECT_FALSE(d.Click(IDOK)) << wrong;
        EXPECT_NE(d.model.Text(IDC_UPLOAD_RESULT).find("https://"), std::string::npos) << wrong;
    }
    d.Type(IDC_UPLOAD_PUBLIC_URL, "https://example.net/cam/");
    EXPECT_TRUE(d.Click(IDOK));
    EXPECT_EQ(d.dlg.settings().publicUrl, "https://example.net/cam/");
    // Cancel keeps nothing.
    UploadDialog other;
    other.Type(IDC_UPLOAD_URL, "sftp://cam@example.net/www/");
    EXPECT_TRUE(other.Click(IDCANCEL));
    EXPECT_FALSE(other.dlg.accepted());
}

TEST(UploadDialogTest, ARefusedValueIsNamedAndFocusedAndAPasswordInItShowsNowhere) {
    struct Case {
        const char* address;
        int field;
        const char* value;
        const char* said;
    } cases[] = {
        {"https://zed:Qx7/Secret9@example.net/dav/", IDC_UPLOAD_URL, "", "Not a valid address"},
        {"s3://cams/desk/", IDC_UPLOAD_REGION, "eu-west-1\r\nX-Injected: 1", "S3 region"},
        {"s3://cams/desk/", IDC_UPLOAD_PROFILE, "cam]\n[default", "S3 profile"},
        {"s3://cams/desk/", IDC_UPLOAD_ENDPOINT, "file:///srv/cams", "S3 endpoint"},
        {"https://example.net/dav/", IDC_UPLOAD_CA_FILE, "/etc/ssl/ca\n.pem", "CA file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        UploadDialog d({}, [](const publish::UploadSettings&, const std::string&, const std::atomic<bool>&) {
            return publish::ProbeOutcome{false, "not run"};
        });
        d.Type(IDC_UPLOAD_URL, c.address);
        if (c.field != IDC_UPLOAD_URL) d.Type(c.field, c.value);
        d.Click(IDC_UPLOAD_TEST);
        const std::string testing = d.model.Text(IDC_UPLOAD_RESULT);
        d.dlg.WaitForTest();
        EXPECT_FALSE(d.Click(IDOK));
        EXPECT_FALSE(d.dlg.accepted());
        const std::string said = d.model.Text(IDC_UPLOAD_RESULT);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(d.model.Focus(), c.field);
        for (const char* secret : {"Secret9", "Qx7", "zed"}) {
            EXPECT_EQ(said.find(secret), std::string::npos) << said;
            EXPECT_EQ(testing.find(secret), std::string::npos) << testing;
        }
        EXPECT_TRUE(d.keyring.kept.empty());
    }
}

TEST(UploadDialogTest, AnAddressWithNamesShowsWhatThisPcUsesAndKeepsItsPasswordThere) {
    UploadDialog d;
    d.Type(IDC_UPLOAD_URL, "https://web@dav.example.net/screens/%h/");
    EXPECT_EQ(d.model.Text(IDC_UPLOAD_RESULT), "This PC uses https://web@dav.example.net/screens/kiosk-3/");
    d.model.UserSetText(IDC_UPLOAD_PASSWORD, "pw");
    d.model.UserSetCheck(IDC_UPLOAD_FLEET, true);
    ASSERT_TRUE(d.Click(IDOK));
    // The address is kept as typed, for every PC; the password is this PC's.
    EXPECT_EQ(d.dlg.settings().url, "https://web@dav.example.net/screens/%h/");
    EXPECT_EQ(d.dlg.settings().fleet, 1);
    EXPECT_EQ(d.keyring.kept["https://web@dav.example.net/screens/kiosk-3/"], "pw");
}

// A keyring that answers only when the test lets it, as one waiting for
// its unlock prompt would.
class SlowKeyring : public FakeKeyring {
public:
    bool Store(const std::string& address, const std::string& password, std::string* error) override {
        released.wait();
        return FakeKeyring::Store(address, password, error);
    }
    std::shared_future<void> released;
};

TEST(UploadDialogTest, APasswordIsKeptOffTheInterfaceThread) {
    for (bool works : {true, false}) {
        SCOPED_TRACE(works ? "kept" : "refused");
        std::promise<void> go;
        SlowKeyring keyring;
        keyring.works = works;
        keyring.released = go.get_future().share();
        platform::DialogModel model;
        app::CUploadDlg dlg(model, {}, &keyring, nullptr, {"kiosk-3", "ann"});
        dlg.OnInitDialog();
        model.UserSetText(IDC_UPLOAD_URL, "https://ann@dav.example.net/cam/");
        model.UserSetText(IDC_UPLOAD_PASSWORD, "pw");
        // Returns at once, the dialog still open, saying what it waits for.
        EXPECT_FALSE(dlg.OnCommand(IDOK, Notification::Clicked));
        EXPECT_TRUE(dlg.Storing());
        EXPECT_FALSE(model.IsEnabled(IDOK)) << "a second OK while the first is kept";
        EXPECT_EQ(model.Text(IDC_UPLOAD_RESULT), "Keeping the password in the keyring...");
        dlg.Poll();
        EXPECT_FALSE(dlg.Ended());
        go.set_value();
        EXPECT_EQ(dlg.WaitForKeyring(), works);
        EXPECT_EQ(dlg.accepted(), works);
        EXPECT_TRUE(model.IsEnabled(IDOK));
        if (works) {
            EXPECT_EQ(keyring.kept["https://ann@dav.example.net/cam/"], "pw");
        } else {
            EXPECT_NE(model.Text(IDC_UPLOAD_RESULT).find("The password cannot be kept: no Secret Service"),
                      std::string::npos)
                << model.Text(IDC_UPLOAD_RESULT);
        }
    }
}

TEST(UploadDialogTest, TestRunsOffTheInterfaceThread) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    publish::UploadSettings seen;
    std::string seenPassword;
    UploadDialog d({}, [&](const publish::UploadSettings& s, const std::string& password, const std::atomic<bool>&) {
        seen = s;
        seenPassword = password;
        released.wait();
        return publish::ProbeOutcome{true, "A test file was uploaded and removed again: uploads work."};
    });
    d.Type(IDC_UPLOAD_URL, "https://ann:pw@example.net/dav/");
    d.model.UserSetCheck(IDC_UPLOAD_ON, true);
    // The click returns while the probe still waits on its "network".
    EXPECT_FALSE(d.Click(IDC_UPLOAD_TEST));
    EXPECT_FALSE(d.model.IsEnabled(IDC_UPLOAD_TEST));
    EXPECT_NE(d.model.Text(IDC_UPLOAD_RESULT).find("Testing"), std::string::npos);
    d.dlg.Poll();
    EXPECT_FALSE(d.model.IsEnabled(IDC_UPLOAD_TEST));
    go.set_value();
    d.dlg.WaitForTest();
    EXPECT_EQ(d.model.Text(IDC_UPLOAD_RESULT), "A test file was uploaded and removed again: uploads work.");
    EXPECT_TRUE(d.model.IsEnabled(IDC_UPLOAD_TEST));
    EXPECT_EQ(seen.url, "https://ann@example.net/dav/");
    EXPECT_EQ(seenPassword, "pw");
    EXPECT_TRUE(d.keyring.kept.empty()) << "a Test keeps nothing";
}

class PanelUploads : public ::testing::Test {
protected:
    PanelUploads() {
        auto transfer = std::make_unique<fakes::FakeTransfer>();
        server = transfer.get();
        publish::UserEnvironment env;
        env.home = folder.path();
        env.sshAgent = true;
        worker = std::make_unique<publish::UploadWorker>(std::move(transfer), env);
    }
    // The user opens the dialog, types an address, ticks the box, OK.
    static void ChooseDestination(ProgramRun& run, const std::string& address) {
        run.window.script = [address](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
            model.UserSetText(IDC_UPLOAD_URL, address);
            model.UserSetCheck(IDC_UPLOAD_ON, true);
            EXPECT_TRUE(handlers.command(IDOK, Notification::Clicked));
        };
        run.dlg->OnCommand(IDC_UPLOAD, Notification::Clicked);
    }

    TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";
    fakes::FakeTransfer* server;
    std::unique_ptr<publish::UploadWorker> worker;
};

TEST_F(PanelUploads, SettingsRoundTripWithNoSecretInTheFile) {
    {
        ProgramRun first(file, worker.get());
        first.window.script = [](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
            model.UserSetText(IDC_UPLOAD_URL, "ftps://ann:Tr0ub4dor@example.net/cam/");
            model.UserSetCheck(IDC_UPLOAD_ON, true);
            model.UserSetText(IDC_UPLOAD_CA_FILE, "/etc/cam/ca.pem");
            handlers.command(IDOK, Notification::Clicked);
        };
        // Without a keyring the password cannot be kept: the dialog says so.
        first.dlg->OnCommand(IDC_UPLOAD, Notification::Clicked);
        EXPECT_EQ(first.window.dialogsRun, std::vector<int>{IDD_UPLOAD_DIALOG});
        EXPECT_EQ(first.values.upload.url, "");
        first.window.script = [](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
            model.UserSetText(IDC_UPLOAD_URL, "s3://cams/desk/");
            model.UserSetCheck(IDC_UPLOAD_ON, true);
            model.UserSetText(IDC_UPLOAD_REGION, "eu-north-1");
            model.UserSetText(IDC_UPLOAD_ENDPOINT, "https://store.example.net");
            model.UserSetText(IDC_UPLOAD_PROFILE, "cam");
            model.UserSetText(IDC_UPLOAD_CA_FILE, "/etc/cam/ca.pem");
            model.UserSetCheck(IDC_UPLOAD_FLEET, true);
            model.UserSetText(IDC_UPLOAD_PUBLIC_URL, "https://cams.example.net/desk/");
            handlers.command(IDOK, Notification::Clicked);
        };
        first.dlg->OnCommand(IDC_UPLOAD, Notification::Clicked);
        first.dlg->OnOK();
        EXPECT_TRUE(first.boxes.shown.empty());
    }
    const std::string text = settings_test::ReadFile(file);
    EXPECT_EQ(text.find("Tr0ub4dor"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Upload URL\"=\"s3://cams/desk/\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Upload on\"=hex:01,00,00,00"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Fleet page\"=hex:01,00,00,00"), std::string::npos) << text;
    ProgramRun next(file);
    EXPECT_TRUE(next.boxes.shown.empty());
    const publish::UploadSettings& u = next.values.upload;
    EXPECT_EQ(u.url, "s3://cams/desk/");
    EXPECT_EQ(u.on, 1);
    EXPECT_EQ(u.region, "eu-north-1");
    EXPECT_EQ(u.endpoint, "https://store.example.net");
    EXPECT_EQ(u.profile, "cam");
    EXPECT_EQ(u.caFile, "/etc/cam/ca.pem");
    EXPECT_EQ(u.fleet, 1);
    EXPECT_EQ(u.publicUrl, "https://cams.example.net/desk/");
}

TEST_F(PanelUploads, MissingOrDamagedUploadValuesMeanOffAndNoFailureCode) {
    std::filesystem::create_directories(folder / "quorvane");
    settings_test::WriteFile(file, settings_test::KeyFile({
                                       "\"Edit Title\"=\"Cam\"",
                                       "\"Pathname\"=\"/srv/www/cam.html\"",
                                       "\"User quality\"=hex:3c",
                                       "\"User format\"=hex:00",
                                       "\"Password\"=hex:41",
                                       "\"Add text\"=hex:00,00,00,00",
                                       "\"User pos\"=hex:00",
                                       "\"DateStamp\"=hex:00,00,00,00",
                                       "\"User size\"=hex:04",
                                       "\"User fore\"=hex:00",
                                       "\"User freq\"=hex:14,00,00,00",
                                       "\"User time\"=hex:00",
                                       "\"Upload URL\"=\"sftp://cam@example.net/www/\"",
                                       "\"Upload on\"=hex:07",
                                       "\"Upload region\"=hex(1):65,75,0a",
                                   }));
    ProgramRun run(file);
    EXPECT_TRUE(run.boxes.shown.empty()) << run.boxes.shown[0].text;
    EXPECT_EQ(run.s().pageTitle, "Cam");
    // "Upload on" is not a 4-byte 0 or 1: off.
    EXPECT_EQ(run.values.upload.on, 0);
    EXPECT_EQ(run.values.upload.fleet, 0) << "missing is off";
    EXPECT_EQ(run.values.upload.url, "sftp://cam@example.net/www/");
}

TEST_F(PanelUploads, WithUploadsNeverSetCloseWritesNoUploadValues) {
    { ProgramRun first(file); }
    {
        ProgramRun second(file);
        second.dlg->OnOK();
    }
    EXPECT_EQ(settings_test::ReadFile(file).find("Upload"), std::string::npos);
}

TEST_F(PanelUploads, TheCycleHandsTheImageThenThePageAndNeverWaits) {
    ProgramRun run(folder / "settings.reg", worker.get());
    run.values.settings.pagePath = folder / "cam.html";
    run.values.settings.outputDir = folder.path() + "/";
    ChooseDestination(run, "sftp://cam@example.net/www/");
    server->Hold();  // a server that takes its time
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    for (int tick = 0; tick < 3; ++tick) {
        run.clock.now += 1;
        run.dlg->OnTimer(app::kGrabTimerId);
    }
    // The page was written before the image, but the image goes first.
    ASSERT_TRUE(server->WaitForStarted(1));
    EXPECT_NE(server->Requests()[0].url.find(".Quorvane.jpg.upload"), std::string::npos)
        << server->Requests()[0].url;
    // More cycles while the upload hangs: the ticks return, the local files go on.
    for (int tick = 0; tick < 60; ++tick) {
        run.clock.now += 1;
        run.dlg->OnTimer(app::kGrabTimerId);
    }
    EXPECT_TRUE(run.values.cycle.grabbing);
    EXPECT_EQ(server->Requests().size(), 1u);
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(std::chrono::seconds(5)));
    // The newest image, then the page, and nothing piled up.
    std::vector<platform::TransferRequest> sent = server->Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[1].url.find(".Quorvane.jpg.upload"), std::string::npos);
    EXPECT_NE(sent[2].url.find(".cam.html.upload"), std::string::npos) << sent[2].url;
    EXPECT_NE(sent[2].body.find("Quorvane.jpg"), std::string::npos);
    run.clock.now += 1;
    run.dlg->OnTimer(app::kGrabTimerId);
    EXPECT_EQ(run.dlg->statusText().rfind("Uploaded ", 0), 0u) << run.dlg->statusText();
    EXPECT_TRUE(run.boxes.shown.empty());
}

TEST_F(PanelUploads, AFailedUploadIsToldOnTheStatusLineOnlyAndGrabbingGoesOn) {
    ProgramRun run(folder / "settings.reg", worker.get());
    run.values.settings.pagePath = folder / "cam.html";
    run.values.settings.outputDir = folder.path() + "/";
    ChooseDestination(run, "sftp://cam@example.net/www/");
    run.Toggle(IDC_KEEP_GOING);
    std::atomic<bool> down{true};
    server->answer = [&down](const platform::TransferRequest& request) {
        platform::TransferResult r;
        r.ok = !down;
        r.bytesSent = request.body.size();
        if (down) r.error = "Failed to connect to example.net port 22 after 3 ms: Couldn't connect to server";
        return r;
    };
    run.dlg->OnCommand(IDC_START_STOP, Notification::Clicked);
    // One cycle: the tick it falls due, the page step, the image step; then,
    // once the uploads are done, a tick that is not due and only takes their
    // results (a tick that wrote an image could take them before they exist).
    auto cycle = [&] {
        run.clock.now += run.values.cycle.intervalSeconds;
        for (int tick = 0; tick < 3; ++tick) run.dlg->OnTimer(app::kGrabTimerId);
        ASSERT_TRUE(worker->WaitIdle(std::chrono::seconds(5)));
        run.dlg->OnTimer(app::kGrabTimerId);
    };
    cycle();
    cycle();
    const std::string failed = run.dlg->statusText();
    EXPECT_EQ(failed.rfind("Cannot upload to sftp://cam@example.net/www/: ", 0), 0u) << failed;
    EXPECT_NE(failed.find("Couldn't connect to server"), std::string::npos) << failed;
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_TRUE(run.values.cycle.grabbing);
    EXPECT_TRUE(settings_test::Exists(folder / "Quorvane.jpg"));
    // One notification for the run of failures, one for the recovery.
    ASSERT_EQ(run.notifier.sent.size(), 1u);
    EXPECT_EQ(run.notifier.sent[0].summary, "Quorvane: cannot upload");
    down = false;
    cycle();
    EXPECT_EQ(run.dlg->statusText().rfind("Uploaded ", 0), 0u) << run.dlg->statusText();
    ASSERT_EQ(run.notifier.sent.size(), 2u);
    EXPECT_EQ(run.notifier.sent[1].summary, "Quorvane: uploads work again");
}

}  // namespace

// A WebDAV server that wants a password: typed once into the upload
// dialog, kept by a real GNOME keyring (through libsecret) and never in the
// settings, or read from ~/.netrc when the keyring has none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "app/upload_dlg.h"
#include "platform/curl/curl_transfer.h"
#include "platform/secret/libsecret_store.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "servers.h"
#include "tests/page/child_process.h"

namespace {

using namespace publishtest;

class KeyringUpload : public ::testing::Test {
protected:
    // One session bus for the whole program: libsecret keeps its connection.
    static void SetUpTestSuite() {
        pagetest::AdoptOrphans();
        sessionFolder_ = pagetest::MakeTempFolder("quorvane-session");
        session_ = new KeyringSession;
        sessionStarted_ = session_->Start(sessionFolder_);
    }
    static void TearDownTestSuite() {
        delete session_;
        Shell("rm -rf '" + sessionFolder_ + "'");
    }
    void SetUp() override {
        ASSERT_TRUE(sessionStarted_) << "no keyring; see " << sessionFolder_;
        folder_ = pagetest::MakeTempFolder("quorvane-keyring");
        dav_.user = "ann";
        dav_.password = "Tr0ub4dor&3";
        ASSERT_TRUE(dav_.Start(folder_ + "/dav"));
        env_.home = folder_;
        WriteFile(folder_ + "/cam.jpg", "the picture");
    }
    void TearDown() override {
        dav_.process.Stop();
        Shell("rm -rf '" + folder_ + "'");
    }
    publish::UploadResult Upload(const publish::UploadSettings& s) {
        publish::UploadWorker worker(ProgramTransfer(), env_, &keyring_);
        worker.Configure(s);
        worker.Hand(publish::FileKind::Image, folder_ + "/cam.jpg");
        EXPECT_TRUE(worker.WaitIdle(std::chrono::seconds(30)));
        std::vector<publish::UploadResult> results = worker.TakeResults();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? publish::UploadResult{} : results[0];
    }
    std::string Address() const { return "https://ann@127.0.0.1:" + std::to_string(dav_.port) + "/dav/"; }

    static inline std::string sessionFolder_;
    static inline KeyringSession* session_ = nullptr;
    static inline bool sessionStarted_ = false;
    std::string folder_;
    DavServer dav_;
    platform::LibsecretStore keyring_;
    publish::UserEnvironment env_;
};

TEST_F(KeyringUpload, APasswordTypedIntoTheAddressIsKeptByTheKeyring) {
    platform::DialogModel model;
    app::CUploadDlg dialog(model, {}, &keyring_, nullptr);
    dialog.OnInitDialog();
    const std::string typed = "https://ann:Tr0ub4dor&3@127.0.0.1:" + std::to_string(dav_.port) + "/dav/";
    model.UserSetText(res::IDC_UPLOAD_URL, typed);
    model.UserSetText(res::IDC_UPLOAD_CA_FILE, dav_.ca.caFile);
    model.UserSetCheck(res::IDC_UPLOAD_ON, true);
    // The keyring is asked off the interface thread; the dialog ends once it has kept the password.
    dialog.OnCommand(res::IDOK, platform::Notification::Clicked);
    ASSERT_TRUE(dialog.WaitForKeyring()) << model.Text(res::IDC_UPLOAD_RESULT);
    ASSERT_TRUE(dialog.accepted());
    EXPECT_EQ(dialog.settings().url, Address());

    std::string kept;
    ASSERT_TRUE(keyring_.Lookup(Address(), &kept));
    EXPECT_EQ(kept, "Tr0ub4dor&3");
    publish::UploadResult r = Upload(dialog.settings());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(dav_.served + "/cam.jpg"), "the picture");
}

TEST_F(KeyringUpload, WithoutAKeyringEntryNetrcIsReadAndAWrongPasswordIsRefused) {
    publish::UploadSettings s;
    s.url = Address();
    s.on = 1;
    s.caFile = dav_.ca.caFile;
    publish::UploadResult none = Upload(s);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("401"), std::string::npos) << none.error;

    WriteFile(folder_ + "/.netrc", "machine 127.0.0.1 login ann password Tr0ub4dor&3\n");
    publish::UploadResult netrc = Upload(s);
    EXPECT_TRUE(netrc.ok) << netrc.error;

    std::string error;
    ASSERT_TRUE(keyring_.Store(Address(), "wrong", &error)) << error;
    publish::UploadResult wrong = Upload(s);
    EXPECT_FALSE(wrong.ok) << "the keyring comes before ~/.netrc";
    EXPECT_NE(wrong.error.find("401"), std::string::npos) << wrong.error;
}

TEST_F(KeyringUpload, AnAddressThatIsNotUtf8IsRefusedBeforeTheKeyringSeesIt) {
    // libsecret takes only UTF-8 and says so with a CRITICAL on standard
    // error; the address must be refused before it gets there.
    const std::string bad = "https://ann@127.0.0.1:" + std::to_string(dav_.port) + "/dav\xff/";
    const std::string log = folder_ + "/stderr.txt";
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);

    platform::DialogModel model;
    app::CUploadDlg dialog(model, {}, &keyring_, nullptr);
    dialog.OnInitDialog();
    model.UserSetText(res::IDC_UPLOAD_URL, bad);
    model.UserSetText(res::IDC_UPLOAD_PASSWORD, "Tr0ub4dor&3");
    const bool accepted = dialog.OnCommand(res::IDOK, platform::Notification::Clicked);
    publish::UploadSettings s;
    s.url = bad;
    s.on = 1;
    s.caFile = dav_.ca.caFile;
    publish::UploadResult r = Upload(s);

    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_FALSE(accepted);
    EXPECT_NE(model.Text(res::IDC_UPLOAD_RESULT).find("not valid UTF-8"), std::string::npos)
        << model.Text(res::IDC_UPLOAD_RESULT);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not valid UTF-8"), std::string::npos) << r.error;
    EXPECT_EQ(ReadFile(log).find("CRITICAL"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(access((dav_.served + "/cam.jpg").c_str(), F_OK), -1);
}

}  // namespace

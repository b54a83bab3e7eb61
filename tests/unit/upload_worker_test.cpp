// The upload thread on a server in memory: what waits, what goes first,
// what is dropped, and how long closing may take.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "publish/upload_worker.h"
#include "temp_files.h"
#include "tests/fakes/fake_transfer.h"

namespace {

using publish::FileKind;
using publish::UploadResult;
using std::chrono::milliseconds;

class UploadWorkerTest : public ::testing::Test {
protected:
    UploadWorkerTest() {
        auto transfer = std::make_unique<fakes::FakeTransfer>();
        server = transfer.get();
        env.home = folder.path();
        env.sshAgent = true;
        worker = std::make_unique<publish::UploadWorker>(std::move(transfer), env);
        settings.url = "sftp://cam@example.net/www/";
        settings.on = 1;
        worker->Configure(settings);
    }
    std::string Local(const std::string& name, const std::string& bytes) {
        std::string path = folder / name;
        testfiles::WriteFile(path, bytes);
        return path;
    }
    std::vector<std::string> Bodies() {
        std::vector<std::string> bodies;
        for (const platform::TransferRequest& r : server->Requests()) bodies.push_back(r.body);
        return bodies;
    }

    testfiles::TempFolder folder;
    publish::UserEnvironment env;
    publish::UploadSettings settings;
    fakes::FakeTransfer* server;
    std::unique_ptr<publish::UploadWorker> worker;
};

TEST_F(UploadWorkerTest, ANewerImageReplacesTheOneWaiting) {
    server->Hold();
    worker->Hand(FileKind::Image, Local("a.jpg", "first"));
    ASSERT_TRUE(server->WaitForStarted(1));
    // While the first one is on its way, three more come: only the last waits.
    for (const char* bytes : {"second", "third", "fourth"}) worker->Hand(FileKind::Image, Local(std::string(bytes) + ".jpg", bytes));
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"first", "fourth"}));
    std::vector<UploadResult> results = worker->TakeResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].ok);
    EXPECT_EQ(results[1].fileName, "fourth.jpg");
    EXPECT_EQ(results[1].bytes, 6u);
    EXPECT_EQ(results[1].address, "sftp://cam@example.net/www/");
}

TEST_F(UploadWorkerTest, ThePageWaitsUntilTheServerHasAnImage) {
    // The page is written before the first image: it still goes second.
    worker->Hand(FileKind::Page, Local("cam.html", "<page>"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_TRUE(server->Requests().empty());
    worker->Hand(FileKind::Image, Local("cam.jpg", "<image>"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"<image>", "<page>"}));
    // A later page (naming, say, an image of another format) waits for the
    // image written after it too.
    worker->Hand(FileKind::Page, Local("cam.html", "<page 2>"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies().size(), 2u);
    worker->Hand(FileKind::Image, Local("cam.bmp", "<image 2>"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"<image>", "<page>", "<image 2>", "<page 2>"}));
}

TEST_F(UploadWorkerTest, TheStatusFileGoesAfterTheImageItNamesAndBeforeAWaitingPage) {
    server->Hold();
    worker->Hand(FileKind::Image, Local("a.jpg", "<image 1>"));
    ASSERT_TRUE(server->WaitForStarted(1));
    // Handed in the cycle's order while the first image is on its way.
    worker->Hand(FileKind::Page, Local("cam.html", "<page>"));
    worker->Hand(FileKind::Image, Local("b.jpg", "<image 2>"));
    worker->Hand(FileKind::StatusFile, Local("Quorvane.json", "{status 2}"));
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"<image 1>", "<image 2>", "{status 2}", "<page>"}));
    // A status with no new image (Stop) goes by itself, and a newer one
    // replaces one still waiting.
    server->Hold();
    worker->Hand(FileKind::StatusFile, Local("Quorvane.json", "{stopped}"));
    ASSERT_TRUE(server->WaitForStarted(5));
    worker->Hand(FileKind::StatusFile, Local("Quorvane.json", "{grabbing}"));
    worker->Hand(FileKind::StatusFile, Local("Quorvane.json", "{failing}"));
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies().back(), "{failing}");
    EXPECT_EQ(Bodies().size(), 6u);
}

TEST_F(UploadWorkerTest, AFailedImageIsNoImageForThePage) {
    server->answer = [](const platform::TransferRequest&) {
        platform::TransferResult r;
        r.error = "Failed to connect to example.net port 22";
        return r;
    };
    worker->Hand(FileKind::Image, Local("cam.jpg", "<image>"));
    worker->Hand(FileKind::Page, Local("cam.html", "<page>"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"<image>"}));
    std::vector<UploadResult> results = worker->TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].error, "Failed to connect to example.net port 22");
    // The next cycle tries again and, once it works, the page follows.
    server->answer = nullptr;
    worker->Hand(FileKind::Image, Local("cam.jpg", "<image 2>"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"<image>", "<image 2>", "<page>"}));
}

TEST_F(UploadWorkerTest, NothingIsSentWhileOffOrAfterTheAddressChanged) {
    publish::UploadSettings off = settings;
    off.on = 0;
    worker->Configure(off);
    worker->Hand(FileKind::Image, Local("cam.jpg", "x"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(1000)));
    EXPECT_TRUE(server->Requests().empty());

    worker->Configure(settings);
    server->Hold();
    worker->Hand(FileKind::Image, Local("a.jpg", "to the old address"));
    ASSERT_TRUE(server->WaitForStarted(1));
    worker->Hand(FileKind::Image, Local("b.jpg", "waiting"));
    publish::UploadSettings moved = settings;
    moved.url = "sftp://cam@example.org/www/";
    worker->Configure(moved);
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"to the old address"}));
    EXPECT_TRUE(worker->TakeResults().empty()) << "a result for the old address";
}

TEST_F(UploadWorkerTest, AFileThatCannotBeReadIsAFailedUpload) {
    worker->Hand(FileKind::Image, folder / "missing.jpg");
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    std::vector<UploadResult> results = worker->TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].error, "the local file cannot be read");
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(UploadWorkerTest, CloseWaitsForTheUploadInProgressAtMostAsLongAsItIsTold) {
    server->Hold();
    worker->Hand(FileKind::Image, Local("a.jpg", "slow"));
    ASSERT_TRUE(server->WaitForStarted(1));
    auto start = std::chrono::steady_clock::now();
    worker->Close(milliseconds(300));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, milliseconds(300));
    EXPECT_LT(waited, milliseconds(3000));
    worker->Hand(FileKind::Image, Local("b.jpg", "after close"));
    EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(UploadWorkerTest, CloseReturnsAsSoonAsTheUploadIsDone) {
    server->answer = [](const platform::TransferRequest&) {
        std::this_thread::sleep_for(milliseconds(100));
        platform::TransferResult r;
        r.ok = true;
        return r;
    };
    worker->Hand(FileKind::Image, Local("a.jpg", "quick"));
    ASSERT_TRUE(server->WaitForStarted(1));
    auto start = std::chrono::steady_clock::now();
    worker->Close(milliseconds(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
    std::vector<UploadResult> results = worker->TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok) << "the upload in progress was cut off";
}

TEST_F(UploadWorkerTest, APasswordWrittenIntoTheStoredAddressIsUsedButNeverShown) {
    publish::UploadSettings typed = settings;
    typed.url = "ftps://ann:hand-typed@example.net/cam/";
    worker->Configure(typed);
    worker->Hand(FileKind::Image, Local("cam.jpg", "x"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].security.password, "hand-typed");
    EXPECT_EQ(server->Requests()[0].url.find("hand-typed"), std::string::npos);
    std::vector<UploadResult> results = worker->TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].address, "ftps://ann@example.net/cam/");
}

class CountingKeyring : public platform::SecretStore {
public:
    bool Lookup(const std::string&, std::string* password) override {
        ++lookups;
        *password = answer;
        return true;
    }
    bool Store(const std::string&, const std::string&, std::string*) override { return false; }
    std::atomic<int> lookups{0};
    std::string answer = "first";
};

TEST(UploadWorkerKeyring, IsAskedOncePerConfigurationNotEveryCycle) {
    testfiles::TempFolder folder;
    auto transfer = std::make_unique<fakes::FakeTransfer>();
    fakes::FakeTransfer* server = transfer.get();
    CountingKeyring keyring;
    publish::UserEnvironment env;
    env.home = folder.path();
    publish::UploadWorker worker(std::move(transfer), env, &keyring);
    publish::UploadSettings s;
    s.url = "ftps://ann@example.net/cam/";
    s.on = 1;
    worker.Configure(s);
    testfiles::WriteFile(folder / "cam.jpg", "x");
    for (int cycle = 0; cycle < 3; ++cycle) {
        worker.Hand(FileKind::Image, folder / "cam.jpg");
        ASSERT_TRUE(worker.WaitIdle(milliseconds(5000)));
    }
    EXPECT_EQ(keyring.lookups, 1);
    // A new password kept through the dialog: the same settings again.
    keyring.answer = "second";
    worker.Configure(s);
    worker.Hand(FileKind::Image, folder / "cam.jpg");
    ASSERT_TRUE(worker.WaitIdle(milliseconds(5000)));
    EXPECT_EQ(keyring.lookups, 2);
    std::vector<platform::TransferRequest> sent = server->Requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].security.password, "first");
    EXPECT_EQ(sent[3].security.password, "second");
}

}  // namespace

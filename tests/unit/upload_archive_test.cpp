// The archive's copy at the destination on a server in memory: live files
// go first, the waiting archive files are bounded, failures are told once
// per run, and the remote retention checks every removal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include "publish/upload_worker.h"
#include "temp_files.h"
#include "tests/fakes/fake_transfer.h"

namespace {

using publish::FileKind;
using publish::UploadResult;
using std::chrono::milliseconds;

std::string PictureName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "2026-12-25/%02d-%02d-00.jpg", n / 60, n % 60);
    return name;
}

class UploadArchiveTest : public ::testing::Test {
protected:
    UploadArchiveTest() {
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
    // The files sent, by the URL's end.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const platform::TransferRequest& r : server->Requests())
            if (r.upload) sent.push_back(r.url.substr(r.url.find("/www/") + 5));
        return sent;
    }
    std::vector<UploadResult> ArchiveResults() {
        std::vector<UploadResult> found;
        for (const UploadResult& r : worker->TakeResults())
            if (r.kind == FileKind::Archive) found.push_back(r);
        return found;
    }

    testfiles::TempFolder folder;
    publish::UserEnvironment env;
    publish::UploadSettings settings;
    fakes::FakeTransfer* server;
    std::unique_ptr<publish::UploadWorker> worker;
};

TEST_F(UploadArchiveTest, TheNewestLiveFilesGoBeforeWaitingArchiveFiles) {
    worker->SetArchive(true, 0);
    server->Hold();
    worker->HandArchive(PictureName(1), Local("a1.jpg", "a1"));
    ASSERT_TRUE(server->WaitForStarted(1));
    worker->HandArchive(PictureName(2), Local("a2.jpg", "a2"));
    worker->HandArchive("2026-12-25/index.json", Local("index.json", "{}"));
    worker->Hand(FileKind::Image, Local("cam.jpg", "live"));
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"archive/2026-12-25/.00-01-00.jpg.upload", ".cam.jpg.upload",
                                                "archive/2026-12-25/.00-02-00.jpg.upload",
                                                "archive/2026-12-25/.index.json.upload"}));
    // Each lands under its own name in the day's folder.
    EXPECT_EQ(server->Requests()[0].replaces, "00-01-00.jpg");
}

TEST_F(UploadArchiveTest, PastTheBoundTheOldestWaitingArchiveFilesAreDropped) {
    worker->SetArchive(true, 0);
    server->Hold();
    worker->Hand(FileKind::Image, Local("cam.jpg", "live"));
    ASSERT_TRUE(server->WaitForStarted(1));
    const size_t extra = 3;
    for (size_t n = 0; n < publish::UploadWorker::kArchiveQueue + extra; ++n)
        worker->HandArchive(PictureName(static_cast<int>(n)), Local("p" + std::to_string(n) + ".jpg", "p"));
    // An index named again waits once, in its newest place in the line.
    worker->HandArchive("days.json", Local("days1.json", "1"));
    worker->HandArchive("days.json", Local("days2.json", "2"));
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(10000)));
    EXPECT_EQ(worker->archiveDropped(), extra + 1);
    std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1 + publish::UploadWorker::kArchiveQueue);
    EXPECT_EQ(sent[1], "archive/2026-12-25/." + PictureName(static_cast<int>(extra + 1)).substr(11) + ".upload");
    EXPECT_EQ(sent.back(), "archive/.days.json.upload");
    EXPECT_EQ(server->Requests().back().body, "2");
}

TEST_F(UploadArchiveTest, NamesNotOfTheArchivesFormsAreNeverSent) {
    worker->SetArchive(true, 0);
    for (const char* relative : {"../cam.jpg", "2026-12-25/../../x.jpg", "notes.txt", "2026-02-30/08-00-00.jpg",
                                 "2026-12-25/evil\n.jpg"})
        worker->HandArchive(relative, Local("x.jpg", "x"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(UploadArchiveTest, AFailingDestinationIsToldOncePerRunOfFailures) {
    worker->SetArchive(true, 0);
    std::atomic<bool> failing{true};
    server->answer = [&failing](const platform::TransferRequest& r) {
        platform::TransferResult result;
        result.ok = !failing;
        if (failing) result.error = "permission denied on the server";
        result.bytesSent = r.body.size();
        return result;
    };
    for (int n = 0; n < 3; ++n) worker->HandArchive(PictureName(n), Local("f.jpg", "f"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    std::vector<UploadResult> told = ArchiveResults();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].ok);
    EXPECT_NE(told[0].error.find("permission denied"), std::string::npos) << told[0].error;
    failing = false;
    for (int n = 3; n < 6; ++n) worker->HandArchive(PictureName(n), Local("f.jpg", "f"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    told = ArchiveResults();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].ok);
}

// The server's archive holds an old day with one picture that will not go.
TEST_F(UploadArchiveTest, AFailedRemovalIsToldAndItsDayFolderStays) {
    server->answer = [](const platform::TransferRequest& r) {
        platform::TransferResult result;
        result.ok = true;
        if (r.list && r.url.find("/archive/2020-01-01/") != std::string::npos) {
            result.names = {"08-00-00.jpg", "08-01-00.jpg", "index.json"};
        } else if (r.list && r.url.find("/archive/") != std::string::npos) {
            result.names = result.folders = {"2020-01-01"};
        } else if (r.remove && r.url.find("08-01-00.jpg") != std::string::npos) {
            result.ok = false;
            result.error = "permission denied on the server";
        }
        return result;
    };
    worker->SetArchive(true, 30);
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    std::vector<UploadResult> told = ArchiveResults();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].error.find("08-01-00.jpg"), std::string::npos) << told[0].error;
    int removed = 0;
    for (const platform::TransferRequest& r : server->Requests()) {
        EXPECT_FALSE(r.removeFolder) << "a day folder with a picture left in it was removed";
        removed += r.remove;
    }
    EXPECT_EQ(removed, 3);  // each tried, the failure not stopping the others
}

// The day's folders are made once, not before every picture.
TEST_F(UploadArchiveTest, WebDavFoldersAreMadeOncePerDestination) {
    settings.url = "https://dav.example.net/www/";
    worker->Configure(settings);
    worker->SetArchive(true, 0);
    for (int n = 0; n < 3; ++n) worker->HandArchive(PictureName(n), Local("w.jpg", "w"));
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    std::vector<std::string> made;
    for (const platform::TransferRequest& r : server->Requests())
        if (r.method == "MKCOL") made.push_back(r.url);
    EXPECT_EQ(made, (std::vector<std::string>{"https://dav.example.net/www/archive/",
                                              "https://dav.example.net/www/archive/2026-12-25/"}));
}

// Old days at the server: a listing that names many, each to be removed.
class RemoteRetentionTest : public UploadArchiveTest {
protected:
    void OldDays(int count) {
        std::vector<std::string> days;
        for (int d = 1; d <= count; ++d) days.push_back("2020-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
        server->answer = [days](const platform::TransferRequest& r) {
            platform::TransferResult result;
            result.ok = true;
            if (r.list && r.url.size() > 20 && r.url.compare(r.url.size() - 12, 12, "www/archive/") == 0)
                result.names = result.folders = days;
            else if (r.list)
                result.names = {"08-00-00.jpg", "index.json"};
            return result;
        };
    }
    size_t Removals() {
        size_t removals = 0;
        for (const platform::TransferRequest& r : server->Requests()) removals += r.remove || r.removeFolder;
        return removals;
    }
};

TEST_F(RemoteRetentionTest, APassGivesWayToALiveImageAndGoesOnAfterIt) {
    OldDays(9);
    server->Hold();
    worker->SetArchive(true, 30);
    ASSERT_TRUE(server->WaitForStarted(1));  // the listing of the archive
    worker->Hand(FileKind::Image, Local("cam.jpg", "live"));
    server->Release();
    ASSERT_TRUE(worker->WaitIdle(milliseconds(10000)));
    std::vector<platform::TransferRequest> requests = server->Requests();
    size_t image = 0;
    while (image < requests.size() && !requests[image].upload) ++image;
    ASSERT_LT(image, requests.size());
    EXPECT_LE(image, 2u) << "the image waited for the retention pass";
    // Then the pass went on: every old day, two files and its folder each.
    EXPECT_EQ(Removals(), 9u * 3);
    for (const UploadResult& r : worker->TakeResults()) EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(RemoteRetentionTest, WithUploadsTurnedOffTheDestinationIsLeftAlone) {
    OldDays(2);
    settings.on = 0;
    worker->Configure(settings);
    worker->SetArchive(true, 30);
    ASSERT_TRUE(worker->WaitIdle(milliseconds(5000)));
    EXPECT_TRUE(server->Requests().empty());
}

}  // namespace

// Servers that fail: down, silent, or out of disk. The upload fails with
// words that say so, gives up in bounded time, and the next upload after the
// server is back goes through; the remote old file stays whole.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <memory>

#include "jpeg_bytes.h"
#include "platform/curl/curl_transfer.h"
#include "publish/upload_worker.h"
#include "servers.h"
#include "res/control_ids.h"
#include "tests/page/child_process.h"
#include "tests/unit/program_run.h"

namespace {

using namespace publishtest;
using publish::FileKind;
using publish::UploadResult;
using publish::UploadWorker;

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-faults");
        ASSERT_FALSE(folder_.empty());
        Shell("mkdir -p '" + folder_ + "/local' '" + folder_ + "/.ssh' && ssh-keygen -q -t ed25519 -N '' -f '" +
              folder_ + "/.ssh/id_ed25519'");
        env_.home = folder_;
    }
    void TearDown() override {
        worker_.reset();
        for (const std::string& m : mounts_) umount2(m.c_str(), MNT_DETACH);
        Shell("rm -rf '" + folder_ + "'");
    }
    UploadWorker& Worker(const std::string& url, const std::string& caFile = "") {
        worker_ = std::make_unique<UploadWorker>(ProgramTransfer(), env_);
        // Short limits keep the test quick; the program's are 10 s and 20 s.
        platform::TransferLimits limits;
        limits.connectSeconds = 2;
        limits.lowSpeedSeconds = 2;
        worker_->SetLimits(limits);
        publish::UploadSettings s;
        s.url = url;
        s.on = 1;
        s.caFile = caFile;
        worker_->Configure(s);
        return *worker_;
    }
    std::string Local(const std::string& bytes) {
        std::string path = folder_ + "/local/cam.jpg";
        WriteFile(path, bytes);
        return path;
    }
    UploadResult UploadAndWait(const std::string& bytes) {
        worker_->Hand(FileKind::Image, Local(bytes));
        EXPECT_TRUE(worker_->WaitIdle(std::chrono::seconds(60)));
        std::vector<UploadResult> results = worker_->TakeResults();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? UploadResult{} : results.back();
    }
    // A small tmpfs over `path`; false when this machine does not allow mounts.
    bool SmallDisk(const std::string& path, const char* size) {
        Shell("mkdir -p '" + path + "'");
        std::string options = std::string("size=") + size;
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        mounts_.push_back(path);
        return true;
    }

    std::string folder_;
    publish::UserEnvironment env_;
    std::unique_ptr<UploadWorker> worker_;
    std::vector<std::string> mounts_;
};

TEST_F(Faults, AServerThatIsDownFailsAndTheNextUploadAfterItIsBackGoesThrough) {
    SshServer ssh;
    ASSERT_TRUE(ssh.Start(folder_));
    ssh.process.Stop();
    env_.home = ssh.home;
    Worker(ssh.Url(folder_ + "/www/"));
    UploadResult down = UploadAndWait("first");
    EXPECT_FALSE(down.ok);
    EXPECT_NE(down.error.find("onnect"), std::string::npos) << down.error;

    ASSERT_TRUE(ssh.Run());
    UploadResult back = UploadAndWait("second");
    EXPECT_TRUE(back.ok) << back.error;
    EXPECT_EQ(ReadFile(folder_ + "/www/cam.jpg"), "second");
}

TEST_F(Faults, AServerThatNeverAnswersIsGivenUpInBoundedTime) {
    SilentServer silent;
    const std::string port = std::to_string(silent.port());
    for (const std::string& url : {"sftp://cam@127.0.0.1:" + port + "/www/", "https://127.0.0.1:" + port + "/dav/",
                                  "ftp://cam@127.0.0.1:" + port + "/www/"}) {
        SCOPED_TRACE(url);
        Worker(url);
        auto start = std::chrono::steady_clock::now();
        UploadResult r = UploadAndWait("bytes");
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_LT(seconds, 30) << "the limits did not end it";
    }
}

TEST_F(Faults, WhileTheServerHangsThePanelTicksOnAndThenTellsOnItsStatusLine) {
    SilentServer silent;
    const std::string url = "sftp://cam@127.0.0.1:" + std::to_string(silent.port()) + "/www/";
    Worker(url);
    ProgramRun run(folder_ + "/settings.reg", worker_.get());
    run.values.settings.pagePath = folder_ + "/cam.html";
    run.values.settings.outputDir = folder_ + "/";
    publish::UploadSettings upload;
    upload.url = url;
    upload.on = 1;
    run.dlg->SetUploadSettings(upload);
    run.dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
    // Cycles while the upload waits on a server that never answers: each
    // tick returns at once and the local image keeps being rewritten.
    for (int cycle = 0; cycle < 10; ++cycle) {
        for (int tick = 0; tick < 3; ++tick) {
            run.clock.now += run.values.cycle.intervalSeconds;
            run.dlg->OnTimer(app::kGrabTimerId);
        }
    }
    EXPECT_FALSE(worker_->WaitIdle(std::chrono::milliseconds(0)))
        << "ten cycles went by only after the upload had given up: they waited for it";
    EXPECT_EQ(access((folder_ + "/Quorvane.jpg").c_str(), F_OK), 0);
    EXPECT_TRUE(run.values.cycle.grabbing);
    // The 2 s limit ends the attempt; the next tick shows it.
    ASSERT_TRUE(worker_->WaitIdle(std::chrono::seconds(30)));
    run.clock.now += 1;
    run.dlg->OnTimer(app::kGrabTimerId);
    EXPECT_EQ(run.dlg->statusText().rfind("Cannot upload to sftp://cam@127.0.0.1:", 0), 0u) << run.dlg->statusText();
    EXPECT_NE(run.dlg->statusText().find("timed out"), std::string::npos) << run.dlg->statusText();
    EXPECT_TRUE(run.boxes.shown.empty());
}

TEST_F(Faults, ClosingAbandonsAnUploadThatHangs) {
    SilentServer silent;
    UploadWorker& worker = Worker("sftp://cam@127.0.0.1:" + std::to_string(silent.port()) + "/www/");
    platform::TransferLimits patient;  // the program's own: 10 s to connect
    worker.SetLimits(patient);
    worker.Hand(FileKind::Image, Local("bytes"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    worker.Close(std::chrono::milliseconds(500));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5) << "Close waited for the connect timeout";
}

TEST_F(Faults, AFullDiskLeavesTheOldRemoteImageWhole) {
    const std::string small = NoiseJpeg(160, 120, 1), large = NoiseJpeg(2000, 1500, 2);
    ASSERT_GT(large.size(), 600u * 1024);
    struct Rig {
        const char* name;
        std::string remoteFolder;
    };
    SshServer ssh;
    ASSERT_TRUE(ssh.Start(folder_ + "/ssh"));
    DavServer dav;
    ASSERT_TRUE(dav.Start(folder_ + "/dav"));
    const Rig rigs[] = {{"sftp", folder_ + "/ssh/www"}, {"webdav", dav.served}};
    for (const Rig& rig : rigs) {
        SCOPED_TRACE(rig.name);
        if (!SmallDisk(rig.remoteFolder, "512k")) GTEST_SKIP() << "no tmpfs mounts here (the test needs root)";
        if (std::string(rig.name) == "sftp") {
            env_.home = ssh.home;
            Worker(ssh.Url(rig.remoteFolder + "/"));
        } else {
            Shell("mkdir -p '" + dav.served + "/.body'");
            Worker(dav.Url(), dav.ca.caFile);
        }
        UploadResult first = UploadAndWait(small);
        ASSERT_TRUE(first.ok) << first.error;
        UploadResult full = UploadAndWait(large);
        EXPECT_FALSE(full.ok);
        RecordProperty(rig.name, full.error);
        // OpenSSH says only "failure"; the folder's free space names it.
        if (std::string(rig.name) == "sftp") {
            EXPECT_NE(full.error.find("disk is full"), std::string::npos) << full.error;
        }
        EXPECT_EQ(ReadFile(rig.remoteFolder + "/cam.jpg"), small);
    }
}

}  // namespace

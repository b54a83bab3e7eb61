// Uploads to each kind of real server: the file arrives whole under its
// name, a reader never sees a torn copy, and credentials and host keys
// are checked the way the user was promised.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "jpeg_bytes.h"
#include "platform/curl/curl_transfer.h"
#include "publish/probe.h"
#include "publish/upload_plan.h"
#include "publish/upload_worker.h"
#include "servers.h"
#include "res/control_ids.h"
#include "tests/page/child_process.h"
#include "tests/unit/program_run.h"

namespace {

using namespace publishtest;
using publish::FileKind;
using publish::UploadResult;
using publish::UploadSettings;
using publish::UploadWorker;

// One running server of a kind, with the settings and environment that
// reach it and a way to read back what it has.
struct Rig {
    std::string name;
    UploadSettings settings;
    publish::UserEnvironment env;
    // The remote copy of `file`, false when it is not there.
    std::function<bool(const std::string& file, std::string* bytes)> fetch;
    std::shared_ptr<void> server;
};

struct RigFactory {
    const char* name;
    std::function<bool(const std::string& folder, Rig& rig)> make;
};

// vsftpd with TLS asked for (ftp://) or from the first byte (ftps://).
bool FtpRig(const std::string& folder, bool implicit, Rig& rig) {
    auto ftp = std::make_shared<FtpServer>();
    ftp->implicit = implicit;
    if (!ftp->Start(folder, true)) return false;
    rig.settings.url = ftp->Url();
    rig.settings.caFile = ftp->ca.caFile;
    rig.env.home = folder;
    // The anonymous login's password comes from ~/.netrc.
    WriteFile(folder + "/.netrc", "machine 127.0.0.1 login anonymous password cam@example.net\n");
    std::string www = ftp->www + "/";
    rig.fetch = [www](const std::string& f, std::string* b) { return ReadLocal(www + f, b); };
    rig.server = ftp;
    return true;
}

const RigFactory kRigs[] = {
    {"sftp",
     [](const std::string& folder, Rig& rig) {
         auto ssh = std::make_shared<SshServer>();
         if (!ssh->Start(folder)) return false;
         std::string www = folder + "/www/";
         rig.settings.url = ssh->Url(www);
         rig.env.home = ssh->home;
         rig.fetch = [www](const std::string& f, std::string* b) { return ReadLocal(www + f, b); };
         rig.server = ssh;
         return true;
     }},
    {"webdav_https",
     [](const std::string& folder, Rig& rig) {
         auto dav = std::make_shared<DavServer>();
         if (!dav->Start(folder)) return false;
         rig.settings.url = dav->Url() + "cam/";
         rig.settings.caFile = dav->ca.caFile;
         rig.env.home = folder;
         std::string url = dav->Url() + "cam/", ca = dav->ca.caFile;
         rig.fetch = [url, ca](const std::string& f, std::string* b) { return HttpGet(url + f, ca, b); };
         rig.server = dav;
         return true;
     }},
    {"ftp_tls", [](const std::string& folder, Rig& rig) { return FtpRig(folder, false, rig); }},
    {"ftps_implicit", [](const std::string& folder, Rig& rig) { return FtpRig(folder, true, rig); }},
    {"s3",
     [](const std::string& folder, Rig& rig) {
         auto s3 = std::make_shared<S3Server>();
         if (!s3->Start(folder)) return false;
         rig.settings.url = "s3://cam/www/";
         rig.settings.endpoint = s3->Endpoint();
         rig.settings.region = "eu-west-1";
         rig.env.home = folder;
         rig.env.awsAccessKey = kS3Key;
         rig.env.awsSecretKey = kS3Secret;
         std::string url = s3->Endpoint() + "/cam/www/";
         rig.fetch = [url](const std::string& f, std::string* b) { return HttpGet(url + f, "", b); };
         rig.server = s3;
         return true;
     }},
};

class UploadToServer : public ::testing::TestWithParam<RigFactory> {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-upload");
        ASSERT_FALSE(folder_.empty());
        ASSERT_TRUE(GetParam().make(folder_, rig_)) << GetParam().name << " did not start; see its log in " << folder_;
        rig_.settings.on = 1;
    }
    void TearDown() override {
        worker_.reset();
        rig_.server.reset();
        if (!getenv("QUORVANE_KEEP_SERVER_FOLDERS")) Shell("rm -rf '" + folder_ + "'");
    }
    UploadWorker& Worker() {
        if (!worker_) {
            worker_ = std::make_unique<UploadWorker>(ProgramTransfer(), rig_.env);
            worker_->Configure(rig_.settings);
        }
        return *worker_;
    }
    std::string Local(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/local/" + name;
        Shell("mkdir -p '" + folder_ + "/local'");
        WriteFile(path, bytes);
        return path;
    }
    std::vector<UploadResult> UploadAndWait(FileKind kind, const std::string& path) {
        Worker().Hand(kind, path);
        EXPECT_TRUE(Worker().WaitIdle(std::chrono::seconds(60)));
        return Worker().TakeResults();
    }

    std::string folder_;
    Rig rig_;
    std::unique_ptr<UploadWorker> worker_;
};

TEST_P(UploadToServer, ReplacesTheRemoteFileWithEachNewVersion) {
    for (unsigned version = 1; version <= 2; ++version) {
        std::string jpeg = NoiseJpeg(320, 240, version);
        std::vector<UploadResult> results = UploadAndWait(FileKind::Image, Local("cam.jpg", jpeg));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].ok) << results[0].error;
        EXPECT_EQ(results[0].fileName, "cam.jpg");
        std::string remote;
        ASSERT_TRUE(rig_.fetch("cam.jpg", &remote));
        EXPECT_EQ(remote, jpeg) << "version " << version;
    }
    // A page is written before its image, and uploaded after it.
    std::string page = "<html><body><img src=\"./cam.jpg\"></body></html>\n";
    Worker().Hand(FileKind::Page, Local("cam.html", page));
    std::vector<UploadResult> results = UploadAndWait(FileKind::Image, Local("cam.jpg", NoiseJpeg(320, 240, 3)));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].kind, FileKind::Image);
    EXPECT_EQ(results[1].kind, FileKind::Page);
    EXPECT_TRUE(results[1].ok) << results[1].error;
    std::string remote;
    ASSERT_TRUE(rig_.fetch("cam.html", &remote));
    EXPECT_EQ(remote, page);
}

TEST_P(UploadToServer, AReaderNeverGetsATornImage) {
    // Two versions of a large picture alternate while a reader fetches in a
    // loop: every copy it gets must be one of them, whole.
    const std::string versions[2] = {NoiseJpeg(1600, 1200, 7), NoiseJpeg(1200, 900, 8)};
    ASSERT_TRUE(DecodesWhole(versions[0]));
    ASSERT_NE(versions[0].size(), versions[1].size());
    std::vector<UploadResult> first = UploadAndWait(FileKind::Image, Local("cam.jpg", versions[0]));
    ASSERT_TRUE(first.size() == 1 && first[0].ok) << (first.empty() ? "no result" : first[0].error);

    std::atomic<bool> done{false};
    std::atomic<int> fetched{0}, missing{0}, torn{0};
    std::thread reader([&] {
        std::string copy;
        while (!done) {
            if (!rig_.fetch("cam.jpg", &copy)) {
                ++missing;
                continue;
            }
            ++fetched;
            if ((copy != versions[0] && copy != versions[1]) || !DecodesWhole(copy)) ++torn;
        }
    });
    int uploads = 0, uploaded = 0;
    while ((fetched < 40 || uploads < 8) && uploads < 400) {
        std::vector<UploadResult> r = UploadAndWait(FileKind::Image, Local("cam.jpg", versions[++uploads % 2]));
        uploaded += r.size() == 1 && r[0].ok;
    }
    done = true;
    reader.join();
    EXPECT_EQ(uploaded, uploads);
    EXPECT_GE(fetched, 40);
    EXPECT_EQ(torn, 0) << "of " << fetched << " copies";
    // Every scheme replaces it in one step (SFTP through posix-rename).
    EXPECT_EQ(missing, 0) << "of " << fetched << " copies";
    RecordProperty("fetched", fetched.load());
    RecordProperty("missing", missing.load());
}

TEST_P(UploadToServer, TheTestButtonUploadsAProbeAndRemovesIt) {
    std::unique_ptr<platform::Transfer> program = ProgramTransfer();
    platform::Transfer& transfer = *program;
    std::atomic<bool> abandon{false};
    publish::ProbeOutcome outcome = publish::RunProbe(transfer, rig_.settings, rig_.env, nullptr, "", abandon);
    EXPECT_TRUE(outcome.ok) << outcome.text;
    EXPECT_NE(outcome.text.find("uploads work"), std::string::npos) << outcome.text;
    std::string bytes;
    EXPECT_FALSE(rig_.fetch(publish::kProbeName, &bytes)) << "the probe file was left behind";
}

TEST_P(UploadToServer, GrabbingWithUploadsOnPublishesEveryCycleWhole) {
    // The panel on a screen of noise that changes every cycle; the real
    // upload thread and server. A reader fetches the remote image all along.
    ProgramRun run(folder_ + "/settings.reg", &Worker());
    run.screen.width = 800;
    run.screen.height = 600;
    run.screen.pixels.assign(800u * 600 * 4, 0);
    run.values.settings.pagePath = folder_ + "/cam.html";
    run.values.settings.outputDir = folder_ + "/";
    run.dialog.UserSetCheck(res::IDC_GRAB_FOREGROUND, false);
    run.dialog.UserSetCheck(res::IDC_GRAB_SCREEN, true);
    run.dlg->SetUploadSettings(rig_.settings);

    std::atomic<bool> done{false};
    std::atomic<int> fetched{0}, torn{0};
    std::thread reader([&] {
        std::string copy;
        while (!done) {
            if (!rig_.fetch("Quorvane.jpg", &copy)) continue;
            ++fetched;
            if (!DecodesWhole(copy)) ++torn;
        }
    });
    run.dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
    unsigned state = 1;
    const int cycles = 6;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (uint8_t& p : run.screen.pixels) p = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        for (int tick = 0; tick < 3; ++tick) {
            run.clock.now += run.values.cycle.intervalSeconds;
            run.dlg->OnTimer(app::kGrabTimerId);
        }
        Worker().WaitIdle(std::chrono::seconds(30));
    }
    done = true;
    reader.join();
    run.clock.now += 1;
    run.dlg->OnTimer(app::kGrabTimerId);
    EXPECT_EQ(run.dlg->statusText().rfind("Uploaded ", 0), 0u) << run.dlg->statusText();
    EXPECT_TRUE(run.boxes.shown.empty());
    EXPECT_GT(fetched, 0);
    EXPECT_EQ(torn, 0) << "of " << fetched << " copies";
    std::string remote, page;
    ASSERT_TRUE(rig_.fetch("Quorvane.jpg", &remote));
    EXPECT_EQ(remote, ReadFile(folder_ + "/Quorvane.jpg"));
    ASSERT_TRUE(rig_.fetch("cam.html", &page));
    EXPECT_EQ(page, ReadFile(folder_ + "/cam.html"));
    EXPECT_NE(page.find("./Quorvane.jpg"), std::string::npos);
}

TEST_P(UploadToServer, TheLivePageGoesUpWithItsStatusFileEachCycleAndAtStop) {
    ProgramRun run(folder_ + "/settings.reg", &Worker());
    run.values.settings.pagePath = folder_ + "/cam.html";
    run.values.settings.outputDir = folder_ + "/";
    run.Pick(res::IDC_PAGE_STYLE, 1);
    run.dlg->SetUploadSettings(rig_.settings);
    run.dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int tick = 0; tick < 3; ++tick) {
            run.clock.now += run.values.cycle.intervalSeconds;
            run.dlg->OnTimer(app::kGrabTimerId);
        }
        ASSERT_TRUE(Worker().WaitIdle(std::chrono::seconds(60)));
        std::string remote;
        ASSERT_TRUE(rig_.fetch("Quorvane.json", &remote)) << "cycle " << cycle;
        EXPECT_EQ(remote, ReadFile(folder_ + "/Quorvane.json")) << "cycle " << cycle;
        EXPECT_NE(remote.find("\"state\": \"grabbing\""), std::string::npos) << remote;
        ASSERT_TRUE(rig_.fetch("Quorvane.jpg", &remote));
        EXPECT_EQ(remote, ReadFile(folder_ + "/Quorvane.jpg"));
    }
    std::string page;
    ASSERT_TRUE(rig_.fetch("cam.html", &page));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    run.dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
    ASSERT_TRUE(Worker().WaitIdle(std::chrono::seconds(60)));
    std::string remote;
    ASSERT_TRUE(rig_.fetch("Quorvane.json", &remote));
    EXPECT_NE(remote.find("\"state\": \"stopped\""), std::string::npos) << remote;
    // The script for pages opened from disk stays on this PC.
    EXPECT_FALSE(rig_.fetch("Quorvane.js", &remote));
    run.clock.now += 1;
    run.dlg->OnTimer(app::kGrabTimerId);
    EXPECT_TRUE(run.boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, UploadToServer, ::testing::ValuesIn(kRigs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

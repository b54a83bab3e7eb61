// The archive's copy at each kind of server that can be listed: its files
// arrive under archive/ beside the page, and the remote retention removes
// old day folders of the archive's own form and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "archive/archive.h"
#include "archive/archive_names.h"
#include "jpeg_bytes.h"
#include "publish/archive_remote.h"
#include "publish/credentials.h"
#include "publish/upload_check.h"
#include "publish/upload_plan.h"
#include "publish/upload_worker.h"
#include "servers.h"
#include "tests/page/child_process.h"

namespace {

using namespace publishtest;
using publish::FileKind;
using publish::UploadResult;
using publish::UploadSettings;
using publish::UploadWorker;

// A server, the settings that reach it, and ways to put a file there
// behind the program's back and to see what it holds.
struct Rig {
    UploadSettings settings;
    publish::UserEnvironment env;
    // `relative` to the page's folder at the destination.
    std::function<bool(const std::string& relative, const std::string& bytes)> put;
    std::function<bool(const std::string& relative, std::string* bytes)> fetch;
    // Whether a folder is there; empty for a store without folders.
    std::function<bool(const std::string& relative)> folderThere;
    std::shared_ptr<void> server;
};

struct RigFactory {
    const char* name;
    std::function<bool(const std::string& folder, Rig& rig)> make;
};

// A server whose files are a folder on this machine.
void OnDisk(const std::string& folder, Rig& rig) {
    rig.put = [folder](const std::string& relative, const std::string& bytes) {
        const std::string path = folder + relative;
        Shell("mkdir -p '" + path.substr(0, path.rfind('/')) + "'");
        WriteFile(path, bytes);
        return true;
    };
    rig.fetch = [folder](const std::string& relative, std::string* bytes) {
        return ReadLocal(folder + relative, bytes);
    };
    rig.folderThere = [folder](const std::string& relative) {
        struct stat st {};
        return stat((folder + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
}

const RigFactory kRigs[] = {
    {"sftp",
     [](const std::string& folder, Rig& rig) {
         auto ssh = std::make_shared<SshServer>();
         if (!ssh->Start(folder)) return false;
         const std::string www = folder + "/www/";
         Shell("mkdir -p '" + www + "'");
         rig.settings.url = ssh->Url(www);
         rig.env.home = ssh->home;
         OnDisk(www, rig);
         rig.server = ssh;
         return true;
     }},
    {"webdav",
     [](const std::string& folder, Rig& rig) {
         auto dav = std::make_shared<DavServer>();
         dav->listing = true;
         if (!dav->Start(folder)) return false;
         rig.settings.url = dav->Url() + "cam/";
         rig.settings.caFile = dav->ca.caFile;
         rig.env.home = folder;
         OnDisk(dav->served + "/cam/", rig);
         rig.server = dav;
         return true;
     }},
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
         const std::string url = s3->Endpoint() + "/cam/www/";
         UploadSettings settings = rig.settings;
         settings.on = 1;
         publish::UserEnvironment env = rig.env;
         rig.put = [settings, env](const std::string& relative, const std::string& bytes) {
             publish::CheckedUpload checked = publish::CheckUpload(settings, publish::AddressNames{});
             if (!checked.ok) return false;
             publish::Destination d = checked.destination;
             const size_t slash = relative.rfind('/');
             d.folder += relative.substr(0, slash + 1);
             publish::Credentials c = publish::ResolveCredentials(d, settings, env, nullptr);
             publish::RemoteFile file{relative.substr(slash + 1), "text/plain", bytes, ""};
             std::unique_ptr<platform::Transfer> transfer = ProgramTransfer();
             std::atomic<bool> never{false};
             for (const platform::TransferRequest& r : publish::PlanUpload(d, checked.endpoint, c, file))
                 if (!transfer->Perform(r, never).ok) return false;
             return true;
         };
         rig.fetch = [url](const std::string& relative, std::string* bytes) {
             long status = 0;
             return HttpGet(url + relative, "", bytes, &status) && status == 200;
         };
         rig.server = s3;
         return true;
     }},
};

class ArchiveAtServer : public ::testing::TestWithParam<RigFactory> {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-archive-upload");
        ASSERT_FALSE(folder_.empty());
        ASSERT_TRUE(GetParam().make(folder_, rig_)) << GetParam().name << " did not start; see its log in " << folder_;
        rig_.settings.on = 1;
        worker_ = std::make_unique<UploadWorker>(ProgramTransfer(), rig_.env);
        worker_->Configure(rig_.settings);
    }
    void TearDown() override {
        worker_.reset();
        rig_.server.reset();
        if (!getenv("QUORVANE_KEEP_SERVER_FOLDERS")) Shell("rm -rf '" + folder_ + "'");
    }
    bool There(const std::string& relative) {
        std::string bytes;
        return rig_.fetch(relative, &bytes);
    }
    std::vector<UploadResult> Idle() {
        EXPECT_TRUE(worker_->WaitIdle(std::chrono::seconds(90)));
        return worker_->TakeResults();
    }

    std::string folder_;
    Rig rig_;
    std::unique_ptr<UploadWorker> worker_;
};

TEST_P(ArchiveAtServer, EachArchivedPictureGoesUpWithItsIndexesAndThePage) {
    // A real local archive of two pictures, then its files handed over as
    // the program hands them.
    archive::Archive local;
    archive::ArchiveConfig config;
    config.folder = folder_ + "/local/archive/";
    config.minutes = 0;
    local.Configure(config);
    std::string failure;
    ASSERT_TRUE(local.WritePage(&failure)) << failure;
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const std::string image = folder_ + "/local/cam.jpg";
    worker_->SetArchive(true, 30);
    std::vector<std::string> handed;
    for (int64_t when : {now - 60, now}) {
        WriteFile(image, NoiseJpeg(32, 24, static_cast<unsigned>(when)));
        archive::AddOutcome added = local.Add(when, image, false);
        ASSERT_TRUE(added.archived) << added.failure;
        const std::string day = added.name.substr(0, 11);
        for (const std::string& relative : {added.name, day + archive::kDayScriptName, day + archive::kDayIndexName,
                                            std::string(archive::kDaysScriptName), std::string(archive::kDaysIndexName),
                                            std::string(archive::kPageName)}) {
            worker_->HandArchive(relative, config.folder + relative);
            handed.push_back(relative);
        }
        Idle();
    }
    for (const std::string& relative : handed) {
        std::string remote, mine;
        ASSERT_TRUE(rig_.fetch("archive/" + relative, &remote)) << relative;
        ASSERT_TRUE(ReadLocal(config.folder + relative, &mine));
        EXPECT_EQ(remote, mine) << relative << " differs from the local archive's";
    }
}

TEST_P(ArchiveAtServer, RetentionRemovesOnlyOldDayFoldersOfItsOwnForm) {
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const std::string today = archive::DayName(now);
    const std::string recent = archive::DayName(now - 5 * 86400);
    const std::string pic = "08-00-00.jpg";
    const std::vector<std::pair<std::string, bool>> seeds = {
        {"archive/2020-01-01/" + pic, false},         // old and all its own: the folder goes
        {"archive/2020-01-01/index.json", false},
        {"archive/2020-01-01/index.js", false},
        {"archive/2020-01-01/.08-01-00.jpg.upload", false},  // an upload cut off midway
        {"archive/2020-01-02/" + pic, false},         // old, with a stranger in it
        {"archive/2020-01-02/notes.txt", true},
        {"archive/" + recent + "/" + pic, true},      // within the days kept
        {"archive/" + today + "/" + pic, true},
        {"archive/holiday/" + pic, true},             // not a day folder's name
        {"archive/2020-13-01/" + pic, true},          // not a real date
        {"archive/days.json", true},
        {"2020-01-03/" + pic, true},                  // beside the page, not in the archive
        {"cam.jpg", true},
    };
    for (const auto& seed : seeds) ASSERT_TRUE(rig_.put(seed.first, "bytes")) << seed.first;

    worker_->SetArchive(true, 30);
    for (const UploadResult& r : Idle()) EXPECT_TRUE(r.ok) << r.error;
    for (const auto& seed : seeds) EXPECT_EQ(There(seed.first), seed.second) << seed.first;
    if (rig_.folderThere) {
        EXPECT_FALSE(rig_.folderThere("archive/2020-01-01"));
        EXPECT_TRUE(rig_.folderThere("archive/2020-01-02"));
        EXPECT_TRUE(rig_.folderThere("archive/" + recent));
    }
    // Kept for ever: nothing more goes.
    ASSERT_TRUE(rig_.put("archive/2020-01-04/" + pic, "bytes"));
    worker_->SetArchive(true, 0);
    Idle();
    EXPECT_TRUE(There("archive/2020-01-04/" + pic));
}

TEST_P(ArchiveAtServer, RetentionWithNoArchiveThereYetFailsAtNothing) {
    worker_->SetArchive(true, 1);
    for (const UploadResult& r : Idle()) EXPECT_TRUE(r.ok) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Servers, ArchiveAtServer, ::testing::ValuesIn(kRigs),
                         [](const ::testing::TestParamInfo<RigFactory>& info) { return std::string(info.param.name); });

}  // namespace

// The page of all PCs on real stores: PCs that publish into folders of
// their own under one S3 prefix, one WebDAV or SFTP folder or one shared
// local folder, each keeping
// the page above without a word to the others. All of them appear on it,
// and a page rewritten by two PCs at the same moment is always whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/curl/curl_transfer.h"
#include "publish/fleet_keeper.h"
#include "publish/upload_worker.h"
#include "servers.h"
#include "tests/page/child_process.h"
#include "webpage/fleet_page.h"
#include "webpage/status_file.h"

namespace {

using namespace publishtest;
using std::chrono::milliseconds;

const char* kPcs[] = {"pc-a", "pc-b", "pc-c"};

bool WaitFor(const std::function<bool()>& ready, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

struct Store {
    std::string name;
    std::string shared;  // local: the PCs' pages are in folders of it
    std::shared_ptr<S3Server> s3;
    std::shared_ptr<DavServer> dav;
    std::shared_ptr<SshServer> ssh;
    publish::UploadSettings settings;
    publish::UserEnvironment env;
    // The fleet page's folder as a reader sees it.
    std::function<bool(const std::string& name, std::string* body)> fetch;
};

class FleetOnStore : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-fleet");
        ASSERT_FALSE(folder_.empty());
        store_.env.home = folder_;
        store_.settings.fleet = 1;
        if (std::string(GetParam()) == "s3") {
            store_.s3 = std::make_shared<S3Server>();
            ASSERT_TRUE(store_.s3->Start(folder_ + "/s3")) << "see its log in " << folder_;
            store_.settings.url = "s3://cam/screens/%h/";
            store_.settings.on = 1;
            store_.settings.endpoint = store_.s3->Endpoint();
            store_.settings.region = "eu-west-1";
            store_.env.awsAccessKey = kS3Key;
            store_.env.awsSecretKey = kS3Secret;
            const std::string base = store_.s3->Endpoint() + "/cam/screens/";
            store_.fetch = [base](const std::string& f, std::string* b) {
                long status = 0;
                return HttpGet(base + f, "", b, &status) && status == 200;
            };
        } else if (std::string(GetParam()) == "sftp") {
            store_.ssh = std::make_shared<SshServer>();
            ASSERT_TRUE(store_.ssh->Start(folder_ + "/ssh")) << "see its log in " << folder_;
            const std::string screens = folder_ + "/ssh/www/screens/";
            store_.settings.url = store_.ssh->Url(screens) + "%h/";
            store_.settings.on = 1;
            store_.env.home = store_.ssh->home;
            store_.fetch = [screens](const std::string& f, std::string* b) {
                *b = ReadFile(screens + f);
                return !b->empty();
            };
        } else if (std::string(GetParam()) == "webdav") {
            store_.dav = std::make_shared<DavServer>();
            store_.dav->listing = true;
            ASSERT_TRUE(store_.dav->Start(folder_ + "/dav")) << "see its log in " << folder_;
            store_.settings.url = store_.dav->Url() + "screens/%h/";
            store_.settings.on = 1;
            store_.settings.caFile = store_.dav->ca.caFile;
            const std::string base = store_.dav->Url() + "screens/", ca = store_.dav->ca.caFile;
            store_.fetch = [base, ca](const std::string& f, std::string* b) {
                long status = 0;
                return HttpGet(base + f, ca, b, &status) && status == 200;
            };
        } else {
            store_.shared = folder_ + "/www";
            const std::string base = store_.shared + "/";
            store_.fetch = [base](const std::string& f, std::string* b) {
                *b = ReadFile(base + f);
                return !b->empty();
            };
        }
    }
    void TearDown() override {
        keepers_.clear();
        workers_.clear();
        store_.s3.reset();
        store_.dav.reset();
        store_.ssh.reset();
        if (!getenv("QUORVANE_KEEP_SERVER_FOLDERS")) Shell("rm -rf '" + folder_ + "'");
    }

    publish::UserEnvironment EnvOf(const std::string& pc) {
        publish::UserEnvironment env = store_.env;
        env.names = {pc, "ann"};
        return env;
    }

    // One PC publishing: its picture and status file, then its fleet keeper.
    void Publish(const std::string& pc, milliseconds period) {
        const std::string local = store_.shared.empty() ? folder_ + "/" + pc : store_.shared + "/" + pc;
        std::filesystem::create_directories(local);
        webpage::PublishStatus status;
        status.state = webpage::PublishState::Grabbing;
        status.updated = time(nullptr);
        status.intervalSeconds = 5;
        status.image = "Quorvane.jpg";
        status.host = pc;
        ASSERT_EQ(webpage::WriteStatusFiles(local + "/", status), 1);
        WriteFile(local + "/Quorvane.jpg", "jpeg of " + pc);
        if (store_.settings.on) {
            auto worker = std::make_unique<publish::UploadWorker>(ProgramTransfer(), EnvOf(pc));
            worker->Configure(store_.settings);
            worker->Hand(publish::FileKind::Image, local + "/Quorvane.jpg");
            ASSERT_TRUE(worker->WaitIdle(milliseconds(30000)));
            worker->Hand(publish::FileKind::StatusFile, local + "/" + webpage::kStatusFileName);
            ASSERT_TRUE(worker->WaitIdle(milliseconds(30000)));
            for (const publish::UploadResult& r : worker->TakeResults()) ASSERT_TRUE(r.ok) << r.error;
            workers_.push_back(std::move(worker));
        }
        auto keeper = std::make_unique<publish::FleetKeeper>(
            [] { return ProgramTransfer(); }, EnvOf(pc), nullptr, period);
        keeper->Track(store_.settings, local + "/Quorvane.html");
        keepers_.push_back(std::move(keeper));
    }

    std::string folder_;
    Store store_;
    std::vector<std::unique_ptr<publish::UploadWorker>> workers_;
    std::vector<std::unique_ptr<publish::FleetKeeper>> keepers_;
};

TEST_P(FleetOnStore, EveryPcAppearsOnThePageAndItIsWrittenOnlyWhenTheSetChanges) {
    const auto started = std::chrono::steady_clock::now();
    for (const char* pc : kPcs) Publish(pc, milliseconds(400));
    const std::string all = webpage::ComposeFleetPage({"pc-a", "pc-b", "pc-c"});
    std::string page;
    EXPECT_TRUE(WaitFor([&] { return store_.fetch("index.html", &page) && page == all; }, 60))
        << page.substr(0, 200);
    // Each tile's status file is where the page looks for it.
    std::string status;
    EXPECT_TRUE(store_.fetch("pc-b/Quorvane.json", &status));
    EXPECT_NE(status.find("\"host\": \"pc-b\""), std::string::npos) << status;

    // Once they agree, further listings write nothing.
    auto writes = [&] {
        unsigned n = 0;
        for (auto& k : keepers_) n += k->counts().writes;
        return n;
    };
    // A write begun before the page was whole has ended after one more round.
    auto eachListed = [&](const std::vector<unsigned>& before) {
        for (size_t i = 0; i < keepers_.size(); ++i)
            if (keepers_[i]->counts().listings <= before[i]) return false;
        return true;
    };
    std::vector<unsigned> before;
    for (auto& k : keepers_) before.push_back(k->counts().listings);
    ASSERT_TRUE(WaitFor([&] { return eachListed(before); }, 60));
    const unsigned settled = writes();
    before.clear();
    for (auto& k : keepers_) before.push_back(k->counts().listings + 2);
    EXPECT_TRUE(WaitFor([&] { return eachListed(before); }, 60));
    EXPECT_EQ(writes(), settled);
    // One write for each of the three sets the folder went through (a
    // fourth when two PCs happened to write the same set at once): a PC
    // that finds the page already right leaves it.
    EXPECT_LE(settled, 4u);
    // At most one listing in each period of each PC.
    const double periods = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 0.4;
    for (auto& k : keepers_) {
        EXPECT_EQ(k->counts().lastError, "");
        EXPECT_LE(k->counts().listings, periods + 1);
    }
}

TEST_P(FleetOnStore, TwoPcsRewritingAtOnceLeaveAWholePage) {
    // Two PCs that see different sets (one listed before a third PC came).
    std::vector<std::unique_ptr<publish::FleetFolder>> writers;
    std::vector<std::unique_ptr<platform::Transfer>> transfers;
    std::atomic<bool> abandon{false};
    std::filesystem::create_directories(store_.shared.empty() ? folder_ : store_.shared);
    for (const char* pc : {"pc-a", "pc-b"}) {
        publish::UserEnvironment env = EnvOf(pc);
        if (store_.shared.empty()) {
            transfers.push_back(ProgramTransfer());
            publish::FleetTarget target = publish::FleetTargetFor(store_.settings, "", env.names, env.home);
            ASSERT_EQ(target.kind, publish::FleetTarget::Kind::Remote);
            writers.push_back(publish::RemoteFleetFolder(*transfers.back(), target, env, nullptr, abandon));
        } else {
            writers.push_back(publish::LocalFleetFolder(store_.shared));
        }
    }
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("pc-" + std::to_string(i));
    const std::string small = webpage::ComposeFleetPage({"pc-a", "pc-b"});
    const std::string large = webpage::ComposeFleetPage(names);
    std::string error;
    ASSERT_TRUE(writers[0]->WritePage(small, &error)) << error;

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        std::string page;
        while (!done) {
            if (!store_.fetch("index.html", &page)) continue;
            ++reads;
            if (page != small && page != large) ++torn;
        }
    });
    std::thread a([&] {
        std::string e;
        for (int i = 0; i < 15; ++i) EXPECT_TRUE(writers[0]->WritePage(i % 2 ? small : large, &e)) << e;
    });
    std::thread b([&] {
        std::string e;
        for (int i = 0; i < 15; ++i) EXPECT_TRUE(writers[1]->WritePage(i % 2 ? large : small, &e)) << e;
    });
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

INSTANTIATE_TEST_SUITE_P(Stores, FleetOnStore, ::testing::Values("s3", "webdav", "sftp", "local"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

// The page of all PCs without a network: its bytes for a set of folders,
// the listings it reads, where it goes, and when a round writes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "publish/fleet_keeper.h"
#include "publish/fleet_listing.h"
#include "temp_files.h"
#include "tests/fakes/fake_transfer.h"
#include "webpage/fleet_page.h"

namespace {

using publish::FleetTarget;

const std::atomic<bool> noStop{false};

TEST(FleetPage, TheSameSetGivesTheSameBytesWhateverTheOrder) {
    const std::string a = webpage::ComposeFleetPage({"pc-2", "pc-10", "kiosk_1", "pc-2"});
    EXPECT_EQ(a, webpage::ComposeFleetPage({"kiosk_1", "pc-10", "pc-2"}));
    // What no PC can have made is left out, so no name needs escaping.
    EXPECT_EQ(a, webpage::ComposeFleetPage({"pc-10", ".upload", "pc-2", "a b", "<x>", "kiosk_1", "", "ü",
                                            std::string(64, 'x')}));
    EXPECT_NE(a, webpage::ComposeFleetPage({"kiosk_1", "pc-10"}));
    // Sorted by name, each a link to its own folder.
    const size_t k = a.find("<li data-pc=\"kiosk_1\"><a href=\"kiosk_1/\">kiosk_1</a></li>");
    const size_t p10 = a.find("data-pc=\"pc-10\"");
    const size_t p2 = a.find("data-pc=\"pc-2\"");
    ASSERT_NE(k, std::string::npos);
    EXPECT_LT(k, p10);
    EXPECT_LT(p10, p2);
    EXPECT_EQ(a.compare(0, 15, "<!DOCTYPE html>"), 0);
    EXPECT_NE(a.find("data-status=\"Quorvane.json\""), std::string::npos);
}

TEST(FleetListing, ReadsS3PagesAndDavFolders) {
    const std::string s3 =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
        "<Name>lab</Name><Prefix>screens/</Prefix><KeyCount>3</KeyCount><MaxKeys>1000</MaxKeys><Delimiter>/</Delimiter>"
        "<IsTruncated>true</IsTruncated><Contents><Key>screens/index.html</Key></Contents>"
        "<CommonPrefixes><Prefix>screens/pc-01/</Prefix></CommonPrefixes>"
        "<CommonPrefixes><Prefix>screens/a&amp;b/</Prefix></CommonPrefixes>"
        "<NextContinuationToken>1/ab+c==</NextContinuationToken></ListBucketResult>";
    publish::S3ListPage page = publish::ReadS3ListPage(s3, "screens/");
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.folders, (std::vector<std::string>{"pc-01", "a&b"}));
    EXPECT_TRUE(page.truncated);
    EXPECT_EQ(page.nextToken, "1/ab+c==");
    EXPECT_FALSE(publish::ReadS3ListPage("<Error><Code>AccessDenied</Code></Error>", "").ok);

    // As nginx's and Apache's modules answer: prefixes differ, the folder itself comes first.
    const std::string dav =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:multistatus xmlns:D=\"DAV:\">"
        "<D:response><D:href>/dav/screens/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
        "</D:resourcetype></D:prop></D:propstat></D:response>"
        "<D:response><D:href>/dav/screens/pc-01/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
        "</D:resourcetype></D:prop></D:propstat></D:response>"
        "<D:response><D:href>/dav/screens/index.html</D:href><D:propstat><D:prop><D:resourcetype/>"
        "</D:prop></D:propstat></D:response>"
        "<D:response><D:href>https://dav.example.net/dav/screens/pc%2D02/</D:href><D:propstat><D:prop>"
        "<lp1:resourcetype xmlns:lp1=\"DAV:\"><lp1:collection/></lp1:resourcetype></D:prop></D:propstat></D:response>"
        "</D:multistatus>";
    EXPECT_EQ(publish::ReadDavFolders(dav, "/dav/screens/"), (std::vector<std::string>{"pc-01", "pc-02"}));
}

TEST(FleetListing, AnS3ListingFollowsItsContinuation) {
    fakes::FakeTransfer server;
    int asked = 0;
    server.answer = [&asked](const platform::TransferRequest& r) {
        platform::TransferResult done;
        done.ok = true;
        const bool first = asked++ == 0;
        EXPECT_EQ(r.url.find("continuation-token=") != std::string::npos, !first) << r.url;
        done.response = std::string("<ListBucketResult><IsTruncated>") + (first ? "true" : "false") +
                        "</IsTruncated><CommonPrefixes><Prefix>s/" + (first ? "a" : "b") +
                        "/</Prefix></CommonPrefixes>" + (first ? "<NextContinuationToken>t/1</NextContinuationToken>" : "") +
                        "</ListBucketResult>";
        return done;
    };
    publish::Destination d = publish::ParseDestination("s3://lab/s/").destination;
    publish::Credentials c;
    std::vector<std::string> names;
    std::string error;
    std::atomic<bool> abandon{false};
    ASSERT_TRUE(publish::ListFolders(server, d, "http://127.0.0.1:9", c, abandon, &names, &error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(server.Requests().size(), 2u);
    // Sorted and encoded as the signature wants them.
    EXPECT_EQ(server.Requests()[0].url, "http://127.0.0.1:9/lab?delimiter=%2F&list-type=2&prefix=s%2F");
    EXPECT_EQ(server.Requests()[1].url,
              "http://127.0.0.1:9/lab?continuation-token=t%2F1&delimiter=%2F&list-type=2&prefix=s%2F");
}

// A store that answers "truncated" without end is given up with a clear
// reason: past 100,000 names, or past 1,000 pages that add none.
TEST(FleetListing, AnEndlessS3ListingStopsAtItsCap) {
    const struct {
        int namesPerPage;
        size_t requests;
        const char* said;
    } cases[] = {{1000, 101, "more than 100,000 names"}, {0, 1000, "past 1,000 pages"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.namesPerPage);
        fakes::FakeTransfer server;
        int asked = 0;
        server.answer = [&asked, &c](const platform::TransferRequest&) {
            platform::TransferResult done;
            done.ok = true;
            done.response = "<ListBucketResult><IsTruncated>true</IsTruncated>";
            for (int i = 0; i < c.namesPerPage; ++i)
                done.response += "<CommonPrefixes><Prefix>s/pc-" + std::to_string(asked) + "-" + std::to_string(i) +
                                 "/</Prefix></CommonPrefixes>";
            done.response += "<NextContinuationToken>t" + std::to_string(asked++) + "</NextContinuationToken></ListBucketResult>";
            return done;
        };
        publish::Destination d = publish::ParseDestination("s3://lab/s/").destination;
        std::vector<std::string> names;
        std::string error;
        std::atomic<bool> abandon{false};
        EXPECT_FALSE(publish::ListFolders(server, d, "http://127.0.0.1:9", publish::Credentials{}, abandon, &names, &error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(server.Requests().size(), c.requests);
    }
}

TEST(FleetTarget, WhereThePageGoes) {
    const publish::AddressNames names{"pc-7", "ann"};
    publish::UploadSettings s;
    s.url = "s3://lab/screens/%h/";
    s.on = 1;
    s.fleet = 1;
    FleetTarget t = publish::FleetTargetFor(s, "/srv/www/pc-7/Quorvane.html", names, "/home/ann");
    EXPECT_EQ(t.kind, FleetTarget::Kind::Remote);
    EXPECT_EQ(t.ownUrl, "s3://lab/screens/pc-7/");
    EXPECT_EQ(t.parentUrl, "s3://lab/screens/");

    s.url = "sftp://web@example.net/%u/screens/%h";
    t = publish::FleetTargetFor(s, "/srv/www/pc-7/Quorvane.html", names, "/home/ann");
    EXPECT_EQ(t.parentUrl, "sftp://web@example.net/ann/screens/");
    EXPECT_EQ(t.error, "");
    // A login name of ".." climbs to no folder above, and the round says why.
    t = publish::FleetTargetFor(s, "/srv/www/pc-7/Quorvane.html", publish::AddressNames{"pc-7", ".."}, "/home/ann");
    EXPECT_EQ(t.parentUrl, "sftp://web@example.net/-/screens/");
    EXPECT_NE(t.error.find("login name"), std::string::npos);
    std::atomic<bool> abandon{false};
    fakes::FakeTransfer server;
    std::string written, error;
    std::vector<std::string> listed;
    EXPECT_FALSE(publish::RemoteFleetFolder(server, t, publish::UserEnvironment{}, nullptr, abandon)->List(&listed, &error));
    EXPECT_NE(error.find("login name"), std::string::npos);
    EXPECT_TRUE(server.Requests().empty());

    // Not ending in "%h", or uploads off: the local page's folder above.
    s.url = "s3://lab/screens/";
    t = publish::FleetTargetFor(s, "/srv/www/pc-7/Quorvane.html", names, "/home/ann");
    EXPECT_EQ(t.kind, FleetTarget::Kind::Local);
    EXPECT_EQ(t.folder, "/srv/www");
    s.url = "s3://lab/screens/%h/";
    s.on = 0;
    EXPECT_EQ(publish::FleetTargetFor(s, "/srv/www/pc-7/Quorvane.html", names, "/home/ann").folder, "/srv/www");
    // A page at the top has no folder above to share; a page in a folder of
    // the home folder or in the home folder itself would share the home
    // folder or the one above it, and "/" is no shared folder either.
    for (const char* page : {"/Quorvane.html", "/srv/Quorvane.html", "/home/ann/www/Quorvane.html", "www/Quorvane.html",
                             "/home/ann/Quorvane.html", "/home/ann/www/"})
        EXPECT_EQ(publish::FleetTargetFor(s, page, names, "/home/ann/").kind, FleetTarget::Kind::Off) << page;
    EXPECT_EQ(publish::FleetTargetFor(s, "/home/ann/www/pc-7/Quorvane.html", names, "/home/ann").folder, "/home/ann/www");
    EXPECT_EQ(publish::FleetTargetFor(s, "/home/annex/pc-7/Quorvane.html", names, "/home/ann").folder, "/home/annex");
    s.fleet = 0;
    s.on = 1;
    EXPECT_EQ(publish::FleetTargetFor(s, "/srv/www/pc-7/Quorvane.html", names, "/home/ann").kind, FleetTarget::Kind::Off);
}

class MemoryFolder : public publish::FleetFolder {
public:
    bool List(std::vector<std::string>* out, std::string* error) override {
        if (!listable) *error = "no listing";
        *out = names;
        return listable;
    }
    std::string ReadPage() override {
        ++reads;
        return page;
    }
    bool WritePage(const std::string& bytes, std::string* error) override {
        if (!writable) {
            *error = "no room";
            return false;
        }
        page = bytes;
        ++writes;
        return true;
    }
    std::vector<std::string> names;
    std::string page;
    bool listable = true, writable = true;
    int reads = 0, writes = 0;
};

TEST(FleetRound, WritesOnlyWhenTheSetChanged) {
    MemoryFolder folder;
    folder.names = {"pc-2", "pc-1"};
    // Another PC already wrote the page for this set: nothing to do.
    folder.page = webpage::ComposeFleetPage({"pc-1", "pc-2"});
    std::string written;
    publish::FleetRound r = publish::KeepFleetPage(folder, &written, noStop);
    EXPECT_TRUE(r.listed);
    EXPECT_FALSE(r.wrote);
    EXPECT_EQ(r.pcs, 2u);
    EXPECT_EQ(folder.reads, 1);

    folder.names.push_back("pc-3");
    EXPECT_TRUE(publish::KeepFleetPage(folder, &written, noStop).wrote);
    EXPECT_EQ(folder.reads, 2) << "a change is checked against the page there first";
    EXPECT_EQ(folder.page, webpage::ComposeFleetPage({"pc-1", "pc-2", "pc-3"}));
    // The same set again: no write, and the page there is not read again.
    EXPECT_FALSE(publish::KeepFleetPage(folder, &written, noStop).wrote);
    EXPECT_EQ(folder.writes, 1);
    EXPECT_EQ(folder.reads, 2);

    // Another PC wrote the new set first: this one leaves it.
    folder.names.push_back("pc-4");
    folder.page = webpage::ComposeFleetPage(folder.names);
    EXPECT_FALSE(publish::KeepFleetPage(folder, &written, noStop).wrote);
    EXPECT_EQ(folder.writes, 1);

    // A failed write is tried again next round; a failed listing writes nothing.
    folder.names = {"pc-1"};
    folder.writable = false;
    EXPECT_EQ(publish::KeepFleetPage(folder, &written, noStop).error, "no room");
    folder.writable = true;
    EXPECT_TRUE(publish::KeepFleetPage(folder, &written, noStop).wrote);
    folder.listable = false;
    folder.names = {"pc-9"};
    EXPECT_FALSE(publish::KeepFleetPage(folder, &written, noStop).listed);
    EXPECT_EQ(folder.page, webpage::ComposeFleetPage({"pc-1"}));
}

TEST(FleetRound, ALocalFolderCountsOnlyFoldersWithAStatusFile) {
    testfiles::TempFolder root;
    for (const char* pc : {"pc-1", "pc-2", ".hidden", "no status"}) std::filesystem::create_directories(root / pc);
    for (const char* pc : {"pc-1", ".hidden", "no status"}) testfiles::WriteFile(root / pc + "/Quorvane.json", "{}");
    testfiles::WriteFile(root / "pc-3", "a file, not a folder");
    std::unique_ptr<publish::FleetFolder> folder = publish::LocalFleetFolder(root.path());
    std::string written;
    publish::FleetRound r = publish::KeepFleetPage(*folder, &written, noStop);
    EXPECT_TRUE(r.wrote) << r.error;
    EXPECT_EQ(testfiles::ReadFile(root / "index.html"), webpage::ComposeFleetPage({"pc-1"}));
    // A fresh keeper (a restart) finds the page right and leaves it.
    std::string fresh;
    EXPECT_FALSE(publish::KeepFleetPage(*folder, &fresh, noStop).wrote);
}

// The place of the page changes (or the box is cleared) while a round
// lists the old one: that round ends and writes nothing there after.
TEST(FleetKeeper, ANewPlaceStopsTheRoundInProgress) {
    auto server = std::make_shared<fakes::FakeTransfer>();
    server->answer = [](const platform::TransferRequest&) {
        platform::TransferResult done;
        done.ok = true;
        done.response = "<ListBucketResult><IsTruncated>false</IsTruncated><CommonPrefixes><Prefix>screens/pc-7/"
                        "</Prefix></CommonPrefixes></ListBucketResult>";
        return done;
    };
    server->Hold();
    publish::UserEnvironment env;
    env.names = {"pc-7", "ann"};
    env.awsAccessKey = "AKIDEXAMPLE";
    env.awsSecretKey = "secret";
    env.awsRegion = "eu-west-1";
    struct Shared : platform::Transfer {
        std::shared_ptr<fakes::FakeTransfer> to;
        platform::TransferResult Perform(const platform::TransferRequest& r, const std::atomic<bool>& a) override {
            return to->Perform(r, a);
        }
    };
    publish::FleetKeeper keeper(
        [server] {
            auto t = std::make_unique<Shared>();
            t->to = server;
            return t;
        },
        env, nullptr, std::chrono::milliseconds(20));
    publish::UploadSettings s;
    s.url = "s3://lab/screens/%h/";
    s.on = 1;
    s.fleet = 1;
    keeper.Track(s, "/srv/www/pc-7/Quorvane.html");
    ASSERT_TRUE(server->WaitForStarted(1));
    s.fleet = 0;
    keeper.Track(s, "/srv/www/pc-7/Quorvane.html");
    const size_t asked = server->Requests().size();
    server->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server->Requests().size(), asked) << server->Requests().back().url;
    EXPECT_EQ(keeper.counts().writes, 0u);
}

}  // namespace

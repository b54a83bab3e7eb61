// Three copies of the program, each on an X server of its own and with a
// host name of its own (its own UTS namespace), publishing into one shared
// destination (an S3 prefix, an OpenSSH server's folder, a shared folder)
// with "Keep a page of all PCs" on: the page above their
// folders soon shows all three with their pictures; one stopped shows as
// stopped, one killed as not updated once three intervals have passed.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "harness.h"
#include "panel_fixture.h"
#include "tests/page/chromium_session.h"
#include "tests/page/child_process.h"
#include "tests/page/http_server.h"
#include "tests/publish/servers.h"

namespace e2e {

namespace {

const char* kNames[] = {"pc-a", "pc-b", "pc-c"};
constexpr int kRateSeconds = 2;

struct Pc {
    std::string name, home;
    std::unique_ptr<XSession> x;
    std::unique_ptr<Process> program;
};

class FleetE2e : public ::testing::Test {
protected:
    void SetUp() override { pagetest::AdoptOrphans(); }
    void TearDown() override {
        if (HasFailure())
            for (const Pc& pc : pcs_) std::cerr << pc.name << " log:\n" << ReadFile(pc.home + "/program.log") << "\n";
        pcs_.clear();
    }

    // `pagePath` empty: the PC's own page in its home. `moreLines` go into its settings.
    void StartPc(const std::string& name, const std::string& pagePath, const std::string& moreLines,
                 const Environment& env = {}) {
        Pc pc;
        pc.name = name;
        pc.home = dir_.path() + "/" + name;
        StoredSettings s;
        s.title = name;
        s.pagePath = pagePath.empty() ? pc.home + "/web/Quorvane.html" : pagePath;
        // A path with the PC's name in it makes its own folder.
        if (s.pagePath.find('%') == std::string::npos)
            std::filesystem::create_directories(std::filesystem::path(s.pagePath).parent_path());
        else
            std::filesystem::create_directories(s.pagePath.substr(0, s.pagePath.find('%')));
        s.rateSeconds = kRateSeconds;
        s.grabForeground = false;
        s.moreLines = moreLines + "\"Fleet page\"=hex:01,00,00,00\n";
        WriteFile(pc.home + "/.config/quorvane/HKEY_USERS.reg", SettingsFileText(s));
        pc.x = std::make_unique<XSession>(640, 480, 24, true, pc.home);
        Environment all = pc.x->env();
        all.insert(all.end(), env.begin(), env.end());
        // `unshare` and the shell exec the program, so its pid is the program's;
        // its build lists every 2 s instead of every minute.
        pc.program = std::make_unique<Process>(
            std::vector<std::string>{"unshare", "--uts", "sh", "-c", "hostname \"$0\" && exec \"$1\" --start", name,
                                     QUORVANE_QUICK_FLEET_EXE},
            all, pc.home + "/program.log");
        pcs_.push_back(std::move(pc));
    }

    // The tiles as "name:state:small picture shown", once `want` holds, else as they last were.
    std::string Tiles(pagetest::ChromiumSession& browser, const std::string& want, double seconds) {
        const std::string read =
            "Array.from(document.querySelectorAll('#grid li')).filter(l=>!l.hidden).map(l=>l.dataset.pc+':'+"
            "l.className+':'+(l.querySelector('img')&&l.querySelector('img').naturalWidth>0&&"
            "l.querySelector('img').naturalWidth<=320?1:0)).join(',')";
        std::string tiles;
        WaitUntil([&] { return (tiles = browser.Evaluate(read)) == want; }, seconds, 0.2);
        return tiles;
    }

    // The page must list all three before a browser looks at it.
    void RunChecks(const std::function<bool(std::string*)>& fetchPage, const std::string& pageUrl) {
        std::string page;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!fetchPage(&page)) return false;
                for (const char* n : kNames)
                    if (page.find(std::string("data-pc=\"") + n + "\"") == std::string::npos) return false;
                return true;
            },
            120, 0.5))
            << page.substr(0, 300);
        pagetest::ChromiumSession browser;
        ASSERT_TRUE(browser.Open(pageUrl, 1280, 720));
        EXPECT_EQ(Tiles(browser, "pc-a:live:1,pc-b:live:1,pc-c:live:1", 120), "pc-a:live:1,pc-b:live:1,pc-c:live:1");

        // pc-b stops grabbing: its status says so.
        Pc& b = pcs_[1];
        unsigned long panel = b.x->WaitForWindow("Quorvane");
        ASSERT_TRUE(panel && b.x->Activate(panel));
        b.x->Key("alt+g");
        // pc-c dies without a word: its picture gets old.
        kill(pcs_[2].program->pid(), SIGKILL);
        EXPECT_EQ(Tiles(browser, "pc-a:live:1,pc-b:stopped:1,pc-c:stale:1", 60), "pc-a:live:1,pc-b:stopped:1,pc-c:stale:1");
        EXPECT_EQ(browser.Evaluate("document.getElementById('count').textContent"), "1 of 3 live");
    }

    TempDir dir_;
    std::vector<Pc> pcs_;
};

TEST_F(FleetE2e, ThreePcsInOneSharedFolder) {
    const std::string shared = dir_.path() + "/www";
    // One page path for all, as one settings file copied to every PC gives.
    for (const char* n : kNames) StartPc(n, shared + "/%h/Quorvane.html", "");
    pagetest::HttpServer web(shared);
    ASSERT_NE(web.port(), 0);
    RunChecks(
        [&](std::string* page) {
            *page = ReadFile(shared + "/index.html");
            return !page->empty();
        },
        web.Url("index.html"));
}

TEST_F(FleetE2e, ThreePcsIntoOneS3Prefix) {
    publishtest::S3Server s3;
    ASSERT_TRUE(s3.Start(dir_.path() + "/s3"));
    const std::string upload = "\"Upload URL\"=\"s3://cam/screens/%h/\"\n\"Upload on\"=hex:01,00,00,00\n"
                               "\"Upload endpoint\"=\"" + s3.Endpoint() + "\"\n\"Upload region\"=\"eu-west-1\"\n";
    for (const char* n : kNames)
        StartPc(n, "", upload,
                {std::string("AWS_ACCESS_KEY_ID=") + publishtest::kS3Key,
                 std::string("AWS_SECRET_ACCESS_KEY=") + publishtest::kS3Secret});
    const std::string base = s3.Endpoint() + "/cam/screens/";
    RunChecks(
        [&](std::string* page) {
            long status = 0;
            return publishtest::HttpGet(base + "index.html", "", page, &status) && status == 200;
        },
        base + "index.html");
}

TEST_F(FleetE2e, ThreePcsIntoOneSftpFolder) {
    publishtest::SshServer ssh;
    ASSERT_TRUE(ssh.Start(dir_.path() + "/ssh"));
    const std::string screens = dir_.path() + "/ssh/www/screens";
    const std::string upload = "\"Upload URL\"=\"" + ssh.Url(screens + "/") + "%h/\"\n\"Upload on\"=hex:01,00,00,00\n";
    for (const char* n : kNames) {
        // Each PC's user has the key and knows the server.
        const std::string home = dir_.path() + "/" + n;
        ASSERT_EQ(publishtest::Shell("mkdir -p '" + home + "' && cp -r '" + ssh.home + "/.ssh' '" + home + "/'"), 0);
        StartPc(n, "", upload);
    }
    std::filesystem::create_directories(screens);
    pagetest::HttpServer web(screens);
    ASSERT_NE(web.port(), 0);
    RunChecks(
        [&](std::string* page) {
            *page = ReadFile(screens + "/index.html");
            return !page->empty();
        },
        web.Url("index.html"));
}

}  // namespace

}  // namespace e2e

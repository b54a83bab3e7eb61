// Hostile servers and damaged values: a server that refuses a page once,
// one that trickles its answer, one whose error text is full of control
// bytes; addresses, names and S3 values made to split a request or leak a
// password. What goes to a server is what the user meant or nothing, and
// what reaches the log and the status line is one safe line.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "hostile_http.h"
#include "jpeg_bytes.h"
#include "platform/curl/curl_transfer.h"
#include "text/safe_line.h"
#include "publish/probe.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "servers.h"
#include "tests/page/child_process.h"
#include "tests/unit/program_run.h"

namespace {

using namespace publishtest;
using publish::FileKind;
using publish::UploadResult;
using publish::UploadSettings;
using publish::UploadWorker;

// Standard error into a file for as long as it lives: the log's lines.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& path) : path_(path) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~CapturedLog() { Restore(); }
    std::string Restore() {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        return ReadFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Every line starts with its own time stamp and holds no control byte.
void ExpectWholeLogLines(const std::string& log) {
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
        std::string line = log.substr(start, end - start);
        EXPECT_EQ(line.size() > 30 && line[4] == '-' && line[13] == ':' && line.compare(19, 11, " quorvane: ") == 0,
                  true)
            << "a line without its stamp: " << platform::SafeLine(line);
        EXPECT_EQ(platform::SafeLine(line, line.size() + 1), line) << "not one safe line";
        start = end + 1;
    }
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(dir);
    return names;
}

// Remembers what the keyring was asked for.
class RecordingKeyring : public platform::SecretStore {
public:
    bool Lookup(const std::string& address, std::string*) override {
        asked.push_back(address);
        return false;
    }
    bool Store(const std::string&, const std::string&, std::string*) override { return false; }
    std::vector<std::string> asked;
};

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-hostile");
        ASSERT_FALSE(folder_.empty());
        Shell("mkdir -p '" + folder_ + "/local'");
        env_.home = folder_;
    }
    void TearDown() override {
        worker_.reset();
        Shell("rm -rf '" + folder_ + "'");
    }
    UploadWorker& Worker(const UploadSettings& settings, const platform::TransferLimits& limits = {},
                         platform::SecretStore* keyring = nullptr) {
        worker_ = std::make_unique<UploadWorker>(std::make_unique<platform::CurlTransfer>(), env_, keyring);
        worker_->SetLimits(limits);
        UploadSettings on = settings;
        on.on = 1;
        worker_->Configure(on);
        return *worker_;
    }
    std::string Local(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/local/" + name;
        WriteFile(path, bytes);
        return path;
    }
    std::vector<UploadResult> Settle() {
        EXPECT_TRUE(worker_->WaitIdle(std::chrono::seconds(60)));
        return worker_->TakeResults();
    }
    UploadResult UploadOne(const std::string& name, const std::string& bytes) {
        worker_->Hand(FileKind::Image, Local(name, bytes));
        std::vector<UploadResult> results = Settle();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? UploadResult{} : results.back();
    }

    std::string folder_;
    publish::UserEnvironment env_;
    std::unique_ptr<UploadWorker> worker_;
};

TEST_F(Hostile, APageRefusedOnceGoesWithTheNextImage) {
    HostileHttp http;
    http.Refuse("/.cam.html.upload", 1);
    UploadSettings s;
    s.url = http.Url();
    Worker(s);
    const std::string page = "<html><img src=\"./cam.jpg\"></html>\n";
    worker_->Hand(FileKind::Page, Local("cam.html", page));
    worker_->Hand(FileKind::Image, Local("cam.jpg", "image one"));
    std::vector<UploadResult> first = Settle();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].ok) << first[0].error;
    EXPECT_FALSE(first[1].ok);
    EXPECT_NE(first[1].error.find("503"), std::string::npos) << first[1].error;
    std::string got;
    EXPECT_FALSE(http.File("/dav/cam.html", &got));

    // The page is not written again locally; it still goes, after the next image.
    worker_->Hand(FileKind::Image, Local("cam.jpg", "image two"));
    std::vector<UploadResult> second = Settle();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].kind, FileKind::Image);
    EXPECT_EQ(second[1].kind, FileKind::Page);
    EXPECT_TRUE(second[1].ok) << second[1].error;
    ASSERT_TRUE(http.File("/dav/cam.html", &got));
    EXPECT_EQ(got, page);
    ASSERT_TRUE(http.File("/dav/cam.jpg", &got));
    EXPECT_EQ(got, "image two");

    // No PUT asked to be told to go on: that costs a second with servers
    // that never answer it.
    int puts = 0;
    for (const HostileHttp::Request& r : http.Requests()) {
        if (r.method != "PUT") continue;
        ++puts;
        for (const std::string& header : r.headers) EXPECT_NE(header.rfind("Expect", 0), 0u) << header;
    }
    EXPECT_EQ(puts, 4);
}

TEST_F(Hostile, ASlowServerIsGivenUpAtTheDeadlineAndTheNewestImageGoesNext) {
    // The program's own deadline is 60 s; a short one stands for it here.
    struct Case {
        long total, interval;
        const char* said;
    } cases[] = {{2, 0, "given up after 2 s"}, {2, 4, "given up after 4 s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        HostileHttp http;
        http.trickle = true;
        UploadSettings s;
        s.url = http.Url();
        platform::TransferLimits limits;
        limits.totalSeconds = c.total;
        Worker(s, limits);
        worker_->SetUpdateInterval(c.interval);
        worker_->Hand(FileKind::Image, Local("cam.jpg", NoiseJpeg(320, 240, 1)));
        for (int wait = 0; wait < 400 && http.Requests().empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_FALSE(http.Requests().empty());
        // Newer images while the first hangs: only the newest waits.
        worker_->Hand(FileKind::Image, Local("cam.jpg", NoiseJpeg(320, 240, 2)));
        const std::string newest = NoiseJpeg(320, 240, 3);
        worker_->Hand(FileKind::Image, Local("cam.jpg", newest));
        http.trickle = false;
        std::vector<UploadResult> results = Settle();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_NE(results[0].error.find(c.said), std::string::npos) << results[0].error;
        EXPECT_GE(results[0].seconds, std::max(c.total, c.interval) - 0.5);
        EXPECT_TRUE(results[1].ok) << results[1].error;
        std::string got;
        ASSERT_TRUE(http.File("/dav/cam.jpg", &got));
        EXPECT_EQ(got, newest);
    }
}

TEST_F(Hostile, WhatReachesTheLogAndTheStatusLineIsOneSafeLineWithoutSecrets) {
    HostileHttp http;
    const std::string port = std::to_string(http.port());
    struct Case {
        const char* name;
        std::string url;
        std::string errorBody;     // the server's answer to a PUT; empty: it gets none
        std::string said;          // on the status line
        std::vector<std::string> never;  // anywhere in the status line or the log
    } cases[] = {
        {"error body",
         http.Url(),
         "<Error><Message>disk \x1b[2J\a\xff full\r\n2026-01-01 00:00:00 quorvane: forged</Message></Error>",
         "disk \\x1B[2J\\x07\xEF\xBF\xBD full",
         {}},
        {"password split by a slash",
         "http://zed:Qx7/Secret9@127.0.0.1:" + port + "/dav/",
         "",
         "Not a valid address (http://",
         {"Secret9", "Qx7", "zed"}},
        {"line break in the address",
         "http://127.0.0.1:" + port + "/dav\r\nX-Injected: 1/",
         "",
         "control character",
         {"X-Injected"}},
        {"spaces in the port", "http://127.0.0.1: +" + port + "/dav/", "", "port is not a number", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.FailWith(c.errorBody);
        const int connectionsBefore = http.connections();
        UploadSettings s;
        s.url = c.url;
        s.on = 1;
        Worker(s);
        CapturedLog log(folder_ + "/log.txt");
        std::string status;
        {
            ProgramRun run(folder_ + "/settings.reg", worker_.get());
            run.values.settings.pagePath = folder_ + "/cam.html";
            run.values.settings.outputDir = folder_ + "/";
            run.dlg->SetUploadSettings(s);
            run.dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
            for (int tick = 0; tick < 3; ++tick) {
                run.clock.now += run.values.cycle.intervalSeconds;
                run.dlg->OnTimer(app::kGrabTimerId);
            }
            EXPECT_TRUE(worker_->WaitIdle(std::chrono::seconds(60)));
            run.clock.now += 1;
            run.dlg->OnTimer(app::kGrabTimerId);
            status = run.dlg->statusText();
            for (const auto& note : run.notifier.sent)
                EXPECT_EQ(platform::SafeLine(note.body), note.body);
            run.dlg->OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
        }
        worker_.reset();
        const std::string logged = log.Restore();
        EXPECT_EQ(status.rfind("Cannot upload to ", 0), 0u) << status;
        EXPECT_NE(status.find(c.said), std::string::npos) << status;
        EXPECT_EQ(platform::SafeLine(status), status);
        EXPECT_NE(logged.find("Cannot upload to "), std::string::npos) << logged;
        ExpectWholeLogLines(logged);
        for (const std::string& secret : c.never) {
            EXPECT_EQ(status.find(secret), std::string::npos) << status;
            EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
        }
        if (c.errorBody.empty()) {
            EXPECT_EQ(http.connections(), connectionsBefore) << "a refused address reached the server";
        }
    }
    // The Test button's words in the dialog: the server's text made safe too.
    http.FailWith(cases[0].errorBody);
    UploadSettings s;
    s.url = http.Url();
    platform::CurlTransfer transfer;
    std::atomic<bool> abandon{false};
    publish::ProbeOutcome outcome = publish::RunProbe(transfer, s, env_, nullptr, "", abandon);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.text.find(cases[0].said), std::string::npos) << outcome.text;
    EXPECT_EQ(platform::SafeLine(outcome.text), outcome.text);
}

TEST_F(Hostile, AnS3EndpointOrRegionThatWouldChangeTheRequestIsRefusedBeforeAnythingIsSent) {
    S3Server s3;
    ASSERT_TRUE(s3.Start(folder_ + "/s3"));
    HostileHttp http;
    const std::string localStore = folder_ + "/store";
    Shell("mkdir -p '" + localStore + "/cam/www'");
    env_.awsAccessKey = kS3Key;
    env_.awsSecretKey = kS3Secret;
    struct Case {
        std::string endpoint, region;
        const char* said;  // nullptr: the upload goes through
    } cases[] = {
        {"file://" + localStore, "", "must start with https://"},
        {"dict://127.0.0.1:" + std::to_string(http.port()), "", "must start with https://"},
        {s3.Endpoint(), "eu-west-1\r\nX-Injected: 1", "S3 region"},
        {s3.Endpoint(), "eu west", "S3 region"},
        // Without a scheme, a store on this machine is reached over plain HTTP.
        {"127.0.0.1:" + std::to_string(s3.port), "eu-west-1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint + " " + platform::SafeLine(c.region));
        UploadSettings s;
        s.url = "s3://cam/www/";
        s.endpoint = c.endpoint;
        s.region = c.region;
        Worker(s);
        UploadResult r = UploadOne("cam.jpg", c.region);
        std::string body;
        bool stored = HttpGet(s3.Endpoint() + "/cam/www/cam.jpg", "", &body);
        if (c.said) {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
            EXPECT_FALSE(stored);
        } else {
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_TRUE(stored && body == c.region);
        }
    }
    EXPECT_TRUE(Listing(localStore + "/cam/www").empty());
    EXPECT_EQ(http.connections(), 0);

    // The transfer itself speaks only the protocol its URL names, and none
    // that reads or writes local files or other services.
    platform::CurlTransfer transfer;
    std::atomic<bool> abandon{false};
    for (const std::string& url : {"file://" + localStore + "/cam/www/x.jpg",
                                   "dict://127.0.0.1:" + std::to_string(http.port()) + "/d:x",
                                   "gopher://127.0.0.1:" + std::to_string(http.port()) + "/"}) {
        platform::TransferRequest request;
        request.url = url;
        request.upload = true;
        request.body = "bytes";
        EXPECT_FALSE(transfer.Perform(request, abandon).ok) << url;
    }
    EXPECT_TRUE(Listing(localStore + "/cam/www").empty());
    EXPECT_EQ(http.connections(), 0);
}

TEST_F(Hostile, FtpNamesAreTheLocalFilesOwnAndAddressesThatWouldInjectCommandsAreRefused) {
    FtpServer ftp;
    ASSERT_TRUE(ftp.Start(folder_ + "/ftp", true));
    WriteFile(folder_ + "/.netrc", "machine 127.0.0.1 login anonymous password cam@example.net\n");
    UploadSettings s;
    s.url = ftp.Url();
    s.caFile = ftp.ca.caFile;
    RecordingKeyring keyring;
    Worker(s, {}, &keyring);
    // "%0D%0A" and "%41" are characters of the names, never decoded.
    for (const std::string name : {"a%0D%0AMKD injected%0D%0Ab.html", "cam%41.html"}) {
        UploadResult r = UploadOne(name, name);
        EXPECT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_EQ(ReadFile(ftp.www + "/" + name), name);
    }
    const std::set<std::string> delivered = {"a%0D%0AMKD injected%0D%0Ab.html", "cam%41.html"};
    EXPECT_EQ(Listing(ftp.www), delivered) << "a folder was made or a temporary file left";

    // A real line break in a name: refused before anything is sent.
    UploadResult broken = UploadOne("a\r\nMKD injected\r\nb.html", "x");
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.error.find("line break"), std::string::npos) << broken.error;
    EXPECT_EQ(platform::SafeLine(broken.error), broken.error);

    const std::string port = std::to_string(ftp.port);
    struct Case {
        std::string url;
        const char* said;
    } cases[] = {
        {"ftp://anonymous@127.0.0.1:" + port + "/www\xff/", "not valid UTF-8"},
        {"ftp://anonymous@127.0.0.1: +" + port + "/www/", "port is not a number"},
        {"ftp://anonymous@127.0.0.1:" + port + "/www/%0D%0AMKD%20injected/", "folder holds a line break"},
        {"ftp://anonymous:x%0D%0AMKD%20injected@127.0.0.1:" + port + "/www/", "user name or password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::SafeLine(c.url));
        s.url = c.url;
        Worker(s, {}, &keyring);
        UploadResult r = UploadOne("cam.jpg", "picture");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
    }
    EXPECT_EQ(Listing(ftp.www), delivered);
    EXPECT_EQ(Listing(ftp.root + "/ftp"), std::set<std::string>{"www"});
    // The keyring takes only UTF-8: no refused address ever reached it.
    EXPECT_FALSE(keyring.asked.empty());
    for (const std::string& asked : keyring.asked) EXPECT_TRUE(platform::IsUtf8(asked)) << asked;
}

}  // namespace

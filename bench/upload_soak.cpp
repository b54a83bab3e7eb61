// A soak of uploads to the tests' real servers: the image is uploaded back
// to back for a while and a reader fetches the remote copy in a loop, the
// way a browser reloading the page would. Prints, per scheme, how many
// reads found the image, how many found none and how many got a copy that
// is not one whole version. `upload_soak [seconds per scheme] [scheme...]`
// (schemes: ftp webdav s3 sftp sftp-old; default ftp webdav s3 for 180 s each).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl/curl_transfer.h"
#include "publish/upload_worker.h"
#include "tests/page/child_process.h"
#include "tests/publish/jpeg_bytes.h"
#include "tests/publish/servers.h"

namespace {

using namespace publishtest;

struct Target {
    publish::UploadSettings settings;
    publish::UserEnvironment env;
    std::function<bool(std::string*)> fetch;  // the remote image; false when missing
    std::shared_ptr<void> server;
};

bool ReadServed(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

bool Make(const std::string& scheme, const std::string& folder, Target& t) {
    t.env.home = folder;
    if (scheme == "ftp") {
        auto ftp = std::make_shared<FtpServer>();
        if (!ftp->Start(folder, true)) return false;
        t.settings.url = ftp->Url();
        t.settings.caFile = ftp->ca.caFile;
        WriteFile(folder + "/.netrc", "machine 127.0.0.1 login anonymous password cam@example.net\n");
        // What a web server beside it would serve.
        std::string path = ftp->www + "/cam.jpg";
        t.fetch = [path](std::string* b) { return ReadServed(path, b); };
        t.server = ftp;
    } else if (scheme == "webdav") {
        auto dav = std::make_shared<DavServer>();
        if (!dav->Start(folder)) return false;
        t.settings.url = dav->Url();
        t.settings.caFile = dav->ca.caFile;
        std::string url = dav->Url() + "cam.jpg", ca = dav->ca.caFile;
        t.fetch = [url, ca](std::string* b) { return HttpGet(url, ca, b); };
        t.server = dav;
    } else if (scheme == "s3") {
        auto s3 = std::make_shared<S3Server>();
        if (!s3->Start(folder)) return false;
        t.settings.url = "s3://cam/www/";
        t.settings.endpoint = s3->Endpoint();
        t.settings.region = "eu-west-1";
        t.env.awsAccessKey = kS3Key;
        t.env.awsSecretKey = kS3Secret;
        std::string url = s3->Endpoint() + "/cam/www/cam.jpg";
        t.fetch = [url](std::string* b) { return HttpGet(url, "", b); };
        t.server = s3;
    } else if (scheme == "sftp" || scheme == "sftp-old") {
        auto ssh = std::make_shared<SshServer>();
        // "sftp-old": a server without posix-rename, so the old file goes
        // just before the rename.
        if (scheme == "sftp-old") ssh->subsystem = QUORVANE_SFTP_FILTER " posix-rename@openssh.com";
        if (!ssh->Start(folder)) return false;
        t.settings.url = ssh->Url(folder + "/www/");
        t.env.home = ssh->home;
        std::string path = folder + "/www/cam.jpg";
        t.fetch = [path](std::string* b) { return ReadServed(path, b); };
        t.server = ssh;
    } else {
        return false;
    }
    t.settings.on = 1;
    return true;
}

int Soak(const std::string& scheme, int seconds) {
    std::string folder = pagetest::MakeTempFolder(("quorvane-soak-" + scheme).c_str());
    Target t;
    if (!Make(scheme, folder, t)) {
        std::printf("%-7s the server did not start; see %s\n", scheme.c_str(), folder.c_str());
        return 1;
    }
    const std::string versions[2] = {NoiseJpeg(1600, 1200, 7), NoiseJpeg(1200, 900, 8)};
    const std::string local = folder + "/cam.jpg";
    publish::UploadWorker worker(ProgramTransfer(), t.env);
    worker.Configure(t.settings);
    WriteFile(local, versions[0]);
    worker.Hand(publish::FileKind::Image, local);
    worker.WaitIdle(std::chrono::seconds(60));
    worker.TakeResults();

    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, missing{0}, torn{0};
    std::thread reader([&] {
        std::string copy;
        while (!done) {
            if (!t.fetch(&copy)) {
                ++missing;
                continue;
            }
            ++reads;
            if ((copy != versions[0] && copy != versions[1]) || !DecodesWhole(copy)) ++torn;
        }
    });
    long uploads = 0, failed = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Written locally the way the program does it: a new file renamed over.
        WriteFile(local + ".new", versions[++uploads % 2]);
        std::rename((local + ".new").c_str(), local.c_str());
        worker.Hand(publish::FileKind::Image, local);
        worker.WaitIdle(std::chrono::seconds(60));
        for (const publish::UploadResult& r : worker.TakeResults()) failed += !r.ok;
    }
    done = true;
    reader.join();
    worker.Close();
    t.server.reset();
    std::printf("%-7s %4d s  uploads %6ld  failed %ld  reads %7ld  missing %ld  torn %ld\n", scheme.c_str(), seconds,
                uploads, failed, reads.load(), missing.load(), torn.load());
    Shell("rm -rf '" + folder + "'");
    return missing || torn || failed ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    pagetest::AdoptOrphans();
    int seconds = argc > 1 ? std::atoi(argv[1]) : 180;
    std::vector<std::string> schemes;
    for (int i = 2; i < argc; ++i) schemes.push_back(argv[i]);
    if (schemes.empty()) schemes = {"ftp", "webdav", "s3"};
    int status = 0;
    for (const std::string& scheme : schemes) status = std::max(status, Soak(scheme, seconds > 0 ? seconds : 180));
    return status;
}

// The page of all PCs with 1,000 simulated PCs (a status file and a small
// picture each): composing the page, listing them on an S3 store (requests
// per listing), and the page in headless Chromium at a desktop and a phone
// size (its bytes before any picture, the time until every status is read,
// the most status reads at once, the pictures fetched).
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/curl/curl_transfer.h"
#include "publish/credentials.h"
#include "publish/fleet_listing.h"
#include "publish/upload_plan.h"
#include "tests/page/chromium_session.h"
#include "tests/page/child_process.h"
#include "tests/page/http_server.h"
#include "tests/publish/jpeg_bytes.h"
#include "tests/publish/servers.h"
#include "webpage/fleet_page.h"
#include "webpage/status_file.h"

namespace {

constexpr int kPcs = 1000;

std::vector<std::string> PcNames() {
    std::vector<std::string> names;
    char name[16];
    for (int i = 0; i < kPcs; ++i) {
        std::snprintf(name, sizeof name, "pc-%04d", i);
        names.push_back(name);
    }
    return names;
}

std::string StatusJson(const std::string& host) {
    webpage::PublishStatus s;
    s.state = webpage::PublishState::Grabbing;
    s.since = s.updated = time(nullptr);
    s.intervalSeconds = 3600;  // live for as long as the run takes
    s.image = "Quorvane.jpg";
    s.width = 160;
    s.height = 90;
    s.host = host;
    return webpage::ComposeStatusJson(s);
}

void BM_ComposeFleetPage(benchmark::State& state) {
    const std::vector<std::string> names = PcNames();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string page = webpage::ComposeFleetPage(names);
        bytes = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["pcs"] = kPcs;
    state.counters["page_KB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_ComposeFleetPage)->Unit(benchmark::kMillisecond);

// Counts the requests a listing makes.
class CountingTransfer : public platform::Transfer {
public:
    platform::TransferResult Perform(const platform::TransferRequest& r, const std::atomic<bool>& abandon) override {
        ++requests;
        return inner.Perform(r, abandon);
    }
    platform::CurlTransfer inner;
    int requests = 0;
};

void BM_ListS3Folders(benchmark::State& state) {
    pagetest::AdoptOrphans();
    const std::string folder = pagetest::MakeTempFolder("quorvane-fleet-bench");
    publishtest::S3Server s3;
    if (!s3.Start(folder + "/s3")) {
        state.SkipWithError("the S3 store did not start (run the publish tests' npm install)");
        return;
    }
    publish::Destination d = publish::ParseDestination("s3://cam/screens/").destination;
    publish::Credentials c;
    c.ok = true;
    c.region = "eu-west-1";
    c.security.user = publishtest::kS3Key;
    c.security.password = publishtest::kS3Secret;
    c.security.awsSigV4 = "aws:amz:eu-west-1:s3";
    // 1,001 PCs, so the listing needs a second page.
    std::vector<std::string> names = PcNames();
    names.push_back("pc-last");
    platform::CurlTransfer put;
    std::atomic<bool> abandon{false};
    for (const std::string& n : names) {
        publish::Destination pc = d;
        pc.folder += n + "/";
        for (const platform::TransferRequest& r :
             publish::PlanUpload(pc, s3.Endpoint(), c, {webpage::kStatusFileName, "application/json", StatusJson(n)}))
            put.Perform(r, abandon);
    }
    CountingTransfer transfer;
    size_t found = 0;
    std::string error;
    for (auto _ : state) {
        std::vector<std::string> listed;
        if (!publish::ListFolders(transfer, d, s3.Endpoint(), c, abandon, &listed, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        found = listed.size();
    }
    state.counters["pcs_found"] = static_cast<double>(found);
    state.counters["requests_per_listing"] =
        static_cast<double>(transfer.requests) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    s3.process.Stop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ListS3Folders)->Unit(benchmark::kMillisecond)->Iterations(5);

void PageInChromium(benchmark::State& state, int width, int height) {
    pagetest::AdoptOrphans();
    const std::string folder = pagetest::MakeTempFolder("quorvane-fleet-bench");
    const std::vector<std::string> names = PcNames();
    // Each PC's small copy as the program writes it, and a full image that a
    // tile should never need.
    const std::string small = publishtest::NoiseJpeg(320, 180, 3);
    const std::string jpeg = publishtest::NoiseJpeg(1920, 1080, 4);
    for (const std::string& n : names) {
        std::filesystem::create_directories(folder + "/" + n);
        publishtest::WriteFile(folder + "/" + n + "/Quorvane.jpg", jpeg);
        publishtest::WriteFile(folder + "/" + n + "/Quorvane-small.jpg", small);
        publishtest::WriteFile(folder + "/" + n + "/" + webpage::kStatusFileName, StatusJson(n));
    }
    publishtest::WriteFile(folder + "/index.html", webpage::ComposeFleetPage(names));
    pagetest::HttpServer server(folder);
    double seconds = 0, most = 0, pictures = 0, bigPictures = 0, pageBytes = 0;
    for (auto _ : state) {
        pagetest::ChromiumSession browser;
        const char* watch =
            "window.__most=0;window.__now=0;const f=window.fetch;window.fetch=function(){__now++;"
            "__most=Math.max(__most,__now);return f.apply(this,arguments).finally(()=>__now--)};";
        const double start = pagetest::Now();
        if (!browser.Open(server.Url("index.html"), width, height, watch)) {
            state.SkipWithError("no browser");
            break;
        }
        const std::string all = std::to_string(kPcs) + " of " + std::to_string(kPcs) + " live";
        while (browser.Evaluate("document.getElementById('count').textContent") != all &&
               pagetest::Now() - start < 300)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seconds = pagetest::Now() - start;
        most = std::atof(browser.Evaluate("String(__most)").c_str());
        // Counted by the tiles that asked: the browser's own list keeps only 250 entries.
        pictures = std::atof(browser.Evaluate("String(document.querySelectorAll('#grid img[src]').length)").c_str());
        bigPictures = std::atof(
            browser.Evaluate("String([...document.querySelectorAll('#grid img[src]')].filter(i=>!/-small\\.jpg/.test(i.src)).length)").c_str());
        pageBytes = std::atof(browser.Evaluate("String(performance.getEntriesByType('navigation')[0].encodedBodySize)").c_str());
    }
    state.counters["seconds_to_all_read"] = seconds;
    state.counters["most_reads_at_once"] = most;
    state.counters["pictures_fetched"] = pictures;
    state.counters["full_size_fetched"] = bigPictures;
    state.counters["page_KB"] = pageBytes / 1024;
    std::filesystem::remove_all(folder);
}

void BM_FleetPageDesktop(benchmark::State& state) { PageInChromium(state, 1920, 1080); }
void BM_FleetPagePhone(benchmark::State& state) { PageInChromium(state, 390, 844); }
void BM_FleetPage4k(benchmark::State& state) { PageInChromium(state, 3840, 2160); }
BENCHMARK(BM_FleetPageDesktop)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FleetPagePhone)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FleetPage4k)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

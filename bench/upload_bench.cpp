// CPU of this process per upload of a 4K JPEG on loopback, over SFTP (the
// SSH cipher and MAC are ours to compute) and WebDAV over HTTPS, through
// the upload thread as the program runs it: read the file, PUT or write it
// under a hidden name, rename. The servers run as their own processes and
// are not counted.
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/curl/curl_transfer.h"
#include "publish/upload_worker.h"
#include "tests/page/child_process.h"
#include "tests/publish/jpeg_bytes.h"
#include "tests/publish/servers.h"

namespace {

using namespace publishtest;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Run(benchmark::State& state, const publish::UploadSettings& target, const publish::UserEnvironment& env,
         const std::string& folder) {
    const std::string jpeg = NoiseJpeg(3840, 2160, 4);
    const std::string local = folder + "/cam.jpg";
    WriteFile(local, jpeg);
    publish::UploadWorker worker(ProgramTransfer(), env);
    publish::UploadSettings s = target;
    s.on = 1;
    worker.Configure(s);
    // The first upload opens the connection, which later cycles reuse.
    worker.Hand(publish::FileKind::Image, local);
    worker.WaitIdle(std::chrono::seconds(60));
    worker.TakeResults();
    double cpu = 0;
    int failed = 0;
    for (auto _ : state) {
        double before = CpuSeconds();
        worker.Hand(publish::FileKind::Image, local);
        worker.WaitIdle(std::chrono::seconds(60));
        cpu += CpuSeconds() - before;
        for (const publish::UploadResult& r : worker.TakeResults()) failed += !r.ok;
    }
    state.counters["cpu_ms_per_upload"] = 1000 * cpu / static_cast<double>(state.iterations());
    state.counters["jpeg_KB"] = static_cast<double>(jpeg.size()) / 1024;
    state.counters["failed"] = failed;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * jpeg.size()));
}

void BM_UploadSftp(benchmark::State& state) {
    pagetest::AdoptOrphans();
    std::string folder = pagetest::MakeTempFolder("quorvane-bench-sftp");
    SshServer ssh;
    if (!ssh.Start(folder)) {
        state.SkipWithError("sshd did not start");
        return;
    }
    publish::UploadSettings s;
    s.url = ssh.Url(folder + "/www/");
    publish::UserEnvironment env;
    env.home = ssh.home;
    Run(state, s, env, folder);
    ssh.process.Stop();
    Shell("rm -rf '" + folder + "'");
}

void BM_UploadWebdavHttps(benchmark::State& state) {
    pagetest::AdoptOrphans();
    std::string folder = pagetest::MakeTempFolder("quorvane-bench-dav");
    DavServer dav;
    if (!dav.Start(folder)) {
        state.SkipWithError("nginx did not start");
        return;
    }
    publish::UploadSettings s;
    s.url = dav.Url();
    s.caFile = dav.ca.caFile;
    publish::UserEnvironment env;
    env.home = folder;
    Run(state, s, env, folder);
    dav.process.Stop();
    Shell("rm -rf '" + folder + "'");
}

BENCHMARK(BM_UploadSftp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadWebdavHttps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

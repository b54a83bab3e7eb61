// CPU of the whole capture chain while grabbing every 5 s with a changing
// screen (a small window repainting five times a second), 1280x720:
// - the Wayland path: the program, sway, the portal and its wlroots
//   backend, PipeWire and WirePlumber, the cast capped at one frame a second;
// - the X11 path on Xvfb: the program and the X server;
// - the Wayland session with nobody grabbing, as the baseline of the first.
// It needs the private session the Wayland tests use, so run it as root with
//   bash tests/wayland/in_private_session.sh build/bench/cast_cpu_bench
//     build/tests/wayland/quorvane_screencopy_shim.so build/app/quorvane
// (one line).
// Counters are percent of one core over the measured time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/x11/xvfb_server.h"
#include "session_panel.h"
#include "settings/grab_settings.h"
#include "wayland_session.h"

namespace {

constexpr double kMeasuredSeconds = 40;

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start at the state (3rd); utime is the 14th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using Chain = std::vector<std::pair<std::string, pid_t>>;

// Grabs every 5 s for the measured time and reports each process's share.
void MeasureGrabbing(benchmark::State& state, wl::Panel& panel, const Chain& chain) {
    panel.Configure({});
    panel.SetFormat(settings::kFormatJpeg);
    panel.Start();
    panel.SetIntervalSeconds(5);
    std::string image = panel.ImagePath().substr(0, panel.ImagePath().size() - 4) + ".jpg";
    if (!panel.TickUntil([&] { return e2e::FileExists(image); }, 20)) {
        state.SkipWithError("no image written");
        return;
    }
    for (auto _ : state) {
        std::vector<double> before;
        for (const auto& p : chain) before.push_back(CpuSeconds(p.second));
        auto start = std::chrono::steady_clock::now();
        panel.TickUntil([] { return false; }, kMeasuredSeconds, 1000);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (size_t i = 0; i < chain.size(); ++i)
            state.counters[chain[i].first + "_cpu_%"] = 100 * (CpuSeconds(chain[i].second) - before[i]) / wall;
    }
    if (!panel.Messages().empty()) state.SkipWithError(panel.Messages()[0].c_str());
}

void X11OnXvfb(benchmark::State& state) {
    auto server = platform::XvfbServer::Start(wl::kOutputWidth, wl::kOutputHeight, 24);
    if (!server) {
        state.SkipWithError("no Xvfb");
        return;
    }
    e2e::TempDir dir;
    int status = 0;
    e2e::Run({"/usr/bin/convert", "-size", "32x32", "xc:#ff0000", "xc:#00ff00", "-loop", "0", "-set", "delay",
              "20", dir.path() + "/ticker.gif"}, {}, &status);
    auto ticker = platform::ChildProcess::Start({"animate", "-geometry", "+1200+640", dir.path() + "/ticker.gif"},
                                                server->display());
    auto screen = platform::X11Screen::Open(server->display().c_str());
    screen->RefuseBlackRoot(false);  // the root is Xvfb's own
    wl::Panel panel(dir.path(), std::move(screen));
    MeasureGrabbing(state, panel, {{"program", getpid()}, {"xserver", server->pid()}});
}

wl::WaylandSession& Session() {
    // Stopped by its destructor at exit, with every process it started.
    static std::unique_ptr<wl::WaylandSession> session = std::make_unique<wl::WaylandSession>();
    return *session;
}

// The same session without grabbing: what the repainting window alone costs.
void SwayIdle(benchmark::State& state) {
    Chain chain = Session().CastChain();
    for (auto _ : state) {
        std::vector<double> before;
        for (const auto& p : chain) before.push_back(CpuSeconds(p.second));
        sleep(static_cast<unsigned>(kMeasuredSeconds));
        for (size_t i = 0; i < chain.size(); ++i)
            state.counters[chain[i].first + "_cpu_%"] = 100 * (CpuSeconds(chain[i].second) - before[i]) / kMeasuredSeconds;
    }
}

void PortalOnSway(benchmark::State& state) {
    wl::WaylandSession* session = &Session();
    e2e::TempDir dir;
    wl::Panel panel(dir.path());
    Chain chain = session->CastChain();
    chain.insert(chain.begin(), {"program", getpid()});
    MeasureGrabbing(state, panel, chain);
}

BENCHMARK(X11OnXvfb)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(SwayIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PortalOnSway)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

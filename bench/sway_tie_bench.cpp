// What tying a frame to sway's tree costs the panel with "Hide windows" on,
// on headless sway, one picture a second, the timers delivered as the
// window delivers them (each at its own period, here every 5 ms looked at):
// - block_ms_max: the interface thread's longest block in any cycle, and
//   block_ms_mean: the mean of each cycle's longest block;
// - program_cpu_ms, compositor_cpu_ms: CPU per cycle of this program (the
//   panel, its capture and PipeWire threads) and of sway, which answers the
//   tree readings.
// Still: the hidden window keeps its place. Moving: swaymsg drags it 4 px
// every 20 ms (its own processes, not counted; the mover thread's forks are).
// It needs the private session the Wayland tests use, so run it as root with
//   bash tests/wayland/in_private_session.sh build/bench/sway_tie_bench
//     build/tests/wayland/quorvane_screencopy_shim.so build/app/quorvane
// (one line).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "session_panel.h"
#include "settings/privacy_settings.h"
#include "wayland_session.h"

namespace {

constexpr int kCycles = 10;

using Clock = std::chrono::steady_clock;

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

wl::WaylandSession& Session() {
    static std::unique_ptr<wl::WaylandSession> session = std::make_unique<wl::WaylandSession>();
    return *session;
}

struct Figures {
    int cycles = 0;
    double longestMs = 0, sumLongestMs = 0;
};

// Delivers the panel's timers until `cycles` pictures are written; each
// cycle's longest OnTimer is its block.
Figures RunCycles(wl::Panel& panel, int cycles, double seconds) {
    Figures figures;
    std::map<unsigned, Clock::time_point> due;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    double cycleLongest = 0;
    while (figures.cycles < cycles && Clock::now() < end) {
        const auto now = Clock::now();
        for (const auto& [id, period] : panel.Timers().periods) {
            auto at = due.emplace(id, now + std::chrono::milliseconds(period)).first;
            if (now < at->second) continue;
            at->second = now + std::chrono::milliseconds(period);
            const int64_t clockNow = 1000000000 + std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
            const auto before = Clock::now();
            panel.Fire(id, clockNow);
            cycleLongest = std::max(cycleLongest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            break;  // the map may have changed
        }
        for (auto it = due.begin(); it != due.end();)
            it = panel.Timers().running(it->first) ? std::next(it) : due.erase(it);
        if (e2e::FileExists(panel.ImagePath())) {
            unlink(panel.ImagePath().c_str());
            if (figures.cycles++ > 0) {  // the first includes the cast's start
                figures.longestMs = std::max(figures.longestMs, cycleLongest);
                figures.sumLongestMs += cycleLongest;
            }
            cycleLongest = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return figures;
}

void TieCost(benchmark::State& state, bool moving) {
    wl::WaylandSession& session = Session();
    wl::ProbeWindow probe;
    if (!session.WaitForWindow("QvProbe")) {
        state.SkipWithError("no probe window");
        return;
    }
    e2e::TempDir dir;
    wl::Panel panel(dir.path());
    panel.Configure({});
    panel.SetIntervalSeconds(1);
    panel.SetPrivacy(settings::PrivacySettings{0, "class:qvprobe", 0});
    std::atomic<bool> going{moving};
    std::thread mover([&] {
        int px = 0, step = 4;
        while (going) {
            if (px + step < 0 || px + step > wl::kOutputWidth - wl::kProbe.width) step = -step;
            px += step;
            session.Sway("[class=\"^QvProbe\"] move position " + std::to_string(px) + " " +
                         std::to_string(wl::kProbe.y));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    panel.Start();
    if (RunCycles(panel, 1, 30).cycles < 1) {
        going = false;
        mover.join();
        state.SkipWithError("no first picture");
        return;
    }
    const pid_t sway = session.CastChain()[0].second;
    for (auto _ : state) {
        const double program = CpuSeconds(getpid()), compositor = CpuSeconds(sway);
        Figures f = RunCycles(panel, kCycles + 1, 90);
        const int counted = std::max(1, f.cycles - 1);
        state.counters["cycles"] = counted;
        state.counters["block_ms_max"] = f.longestMs;
        state.counters["block_ms_mean"] = f.sumLongestMs / counted;
        state.counters["program_cpu_ms"] = 1000 * (CpuSeconds(getpid()) - program) / f.cycles;
        state.counters["compositor_cpu_ms"] = 1000 * (CpuSeconds(sway) - compositor) / f.cycles;
    }
    going = false;
    mover.join();
    if (!panel.Messages().empty()) state.SkipWithError(panel.Messages()[0].c_str());
}

void Still(benchmark::State& state) { TieCost(state, false); }
void Moving(benchmark::State& state) { TieCost(state, true); }

BENCHMARK(Still)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Moving)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

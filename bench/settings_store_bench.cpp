// What the settings store costs: a start's open and load, a Close's save
// (every value written, the file replaced once with fsync), the parse of the
// file alone, and a start and a Close on a settings file of 100 MB.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/registry/registry_file.h"
#include "platform/registry/registry_text.h"
#include "settings/settings_store.h"

namespace {

class NoBoxes : public platform::MessageBoxes {
public:
    int Show(const std::string&, unsigned) override { return 1; }
};

class ScratchFile {
public:
    ScratchFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        path_ = folder_ + "/quorvane/HKEY_USERS.reg";
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_, path_;
};

struct OpenStore {
    explicit OpenStore(const std::string& path) : registry(path), s(settings::ConstructionValues("/home/ann/")) {
        settings::OpenSettingsKey(registry, store, s, boxes);
    }
    platform::FileRegistry registry;
    settings::GrabSettings s;
    settings::StoreState store;
    NoBoxes boxes;
};

void BM_StartOpensAndLoads(benchmark::State& state) {
    ScratchFile file;
    { OpenStore first(file.path()); }  // writes the first-run set
    for (auto _ : state) {
        OpenStore start(file.path());
        benchmark::DoNotOptimize(start.s.rateCount);
    }
}
BENCHMARK(BM_StartOpensAndLoads)->Unit(benchmark::kMicrosecond);

void BM_CloseSavesChangedSettings(benchmark::State& state) {
    ScratchFile file;
    OpenStore open(file.path());
    int32_t count = 0;
    for (auto _ : state) {
        // Each round changes every value, so every write rewrites the file.
        open.s.rateCount = ++count;
        open.s.pageTitle = "Title " + std::to_string(count);
        settings::SaveSettings(open.registry, open.store.key, open.s, open.boxes);
        open.registry.RegFlushKey(open.store.key);
    }
}
BENCHMARK(BM_CloseSavesChangedSettings)->Unit(benchmark::kMillisecond);

void BM_CloseSavesUnchangedSettings(benchmark::State& state) {
    ScratchFile file;
    OpenStore open(file.path());
    for (auto _ : state) {
        settings::SaveSettings(open.registry, open.store.key, open.s, open.boxes);
        open.registry.RegFlushKey(open.store.key);
    }
}
BENCHMARK(BM_CloseSavesUnchangedSettings)->Unit(benchmark::kMicrosecond);

void BM_ParseSettingsFile(benchmark::State& state) {
    ScratchFile file;
    { OpenStore first(file.path()); }  // the first-run file, as the store writes it
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) benchmark::DoNotOptimize(platform::ParseRegistryText(text));
}
BENCHMARK(BM_ParseSettingsFile);

// A file other tools filled with many values: no worse than in step with
// its size (a name lookup per line would make it quadratic).
void BM_ParseLargeFile(benchmark::State& state) {
    platform::RegDocument doc;
    doc.keys.push_back(platform::RegKey{"HKEY_USERS\\Software\\Other", {}});
    for (int64_t i = 0; i < state.range(0); ++i)
        doc.keys[0].values.push_back(platform::RegValue{"Value " + std::to_string(i), platform::REG_BINARY, {1, 2, 3}, true});
    const std::string text = platform::FormatRegistryText(doc);
    for (auto _ : state) benchmark::DoNotOptimize(platform::ParseRegistryText(text));
}
BENCHMARK(BM_ParseLargeFile)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Unit(benchmark::kMillisecond);

// Our key and about 100 MB of another program's values, written once for
// both benchmarks below.
const std::string& LargeSettingsFile() {
    static ScratchFile file;
    static bool written = false;
    if (!written) {
        { OpenStore first(file.path()); }  // our key, the first-run set
        std::ifstream in(file.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        platform::RegDocument doc = platform::ParseRegistryText(text);
        platform::RegKey other{"HKEY_USERS\\Software\\Other", {}};
        const std::vector<uint8_t> bytes(64, 0xab);  // a line of about 210 bytes
        for (int i = 0; i < 500000; ++i)
            other.values.push_back(platform::RegValue{"Value " + std::to_string(i), platform::REG_BINARY, bytes, true});
        doc.keys.push_back(std::move(other));
        std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << platform::FormatRegistryText(doc);
        written = true;
    }
    return file.path();
}

// Reads of the file are counted: one per start, none at a Close when no
// one else changed it.
void BM_StartOnA100MBFile(benchmark::State& state) {
    const std::string& path = LargeSettingsFile();
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    int reads = 0;
    for (auto _ : state) {
        OpenStore start(path);
        reads = start.registry.fileReads();
    }
    state.counters["reads"] = reads;
}
BENCHMARK(BM_StartOnA100MBFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloseOnA100MBFile(benchmark::State& state) {
    const std::string& path = LargeSettingsFile();
    int reads = 0;
    int32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::make_unique<OpenStore>(path);
        start->s.rateCount = ++count;
        const int before = start->registry.fileReads();
        state.ResumeTiming();
        settings::SaveAndCloseSettingsKey(start->registry, start->store, start->s, start->boxes);
        reads = start->registry.fileReads() - before;
        state.PauseTiming();
        start.reset();
        state.ResumeTiming();
    }
    state.counters["reads"] = reads;
}
BENCHMARK(BM_CloseOnA100MBFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

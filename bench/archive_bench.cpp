// The archive over a year of pictures at one a minute (525,600 files in
// 365 day folders, made once in a temporary folder): what Start and the
// hourly retention cost with and without the size cap, what one picture
// with its day index costs, and removing a day that ages out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_names.h"
#include "archive/day_index.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDays = 365;
constexpr int kPerDay = 1440;
constexpr int64_t kToday = 1798243200;  // 2026-12-26 00:00 UTC

// The year, made once for all the benchmarks and removed at exit.
struct Year {
    std::string root;
    std::string image;
    Year() {
        setenv("TZ", "UTC", 1);
        tzset();
        std::string pattern = (fs::temp_directory_path() / "quorvane-archive-bench-XXXXXX").string();
        root = std::string(mkdtemp(pattern.data())) + "/";
        image = root + "Quorvane.jpg";
        std::FILE* f = std::fopen(image.c_str(), "wb");
        std::fputs(std::string(50000, 'j').c_str(), f);
        std::fclose(f);
        const std::string folder = root + "archive/";
        fs::create_directories(folder);
        const std::string bytes(200, 'p');
        for (int d = kDays; d >= 1; --d) {
            const int64_t dayStart = kToday - int64_t{d} * 86400;
            const std::string day = archive::DayName(dayStart);
            fs::create_directory(folder + day);
            std::vector<std::string> names;
            for (int m = 0; m < kPerDay; ++m) {
                const std::string name = archive::PictureName(dayStart + m * 60, ".jpg");
                const int fd = open((folder + day + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    if (write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
                    close(fd);
                }
                names.push_back(name);
            }
            archive::WriteDayIndex(folder + day + "/", day, names, bytes.size() * names.size(), nullptr);
        }
        std::fprintf(stderr, "made %d pictures in %s\n", kDays * kPerDay, folder.c_str());
    }
    ~Year() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Year& TheYear() {
    static Year year;
    return year;
}

archive::ArchiveConfig Config(int keepDays, int keepMB) { return {TheYear().root + "archive/", 1, keepDays, keepMB}; }

// Start: the page, the list of days, and retention with nothing to remove.
void BM_StartKeepingDays(benchmark::State& state) {
    TheYear();
    for (auto _ : state) {
        archive::Archive a;
        a.Configure(Config(400, 0));
        a.WritePage(nullptr);
        archive::RetentionOutcome out = a.Retain(kToday + 3600);
        benchmark::DoNotOptimize(out.removedPictures);
    }
}
BENCHMARK(BM_StartKeepingDays)->Unit(benchmark::kMillisecond);

// Start with a size cap the year fits in: every picture's size is read once.
void BM_StartWithSizeCap(benchmark::State& state) {
    TheYear();
    for (auto _ : state) {
        archive::Archive a;
        a.Configure(Config(400, 100000));
        archive::RetentionOutcome out = a.Retain(kToday + 3600);
        benchmark::DoNotOptimize(out.removedPictures);
    }
}
BENCHMARK(BM_StartWithSizeCap)->Unit(benchmark::kMillisecond);

// The hourly retention after Start, size cap on: the days are known.
void BM_HourlyWithSizeCap(benchmark::State& state) {
    TheYear();
    // Kept for ever, so that the hours passing here remove no day.
    archive::Archive a;
    a.Configure(Config(0, 100000));
    a.Retain(kToday + 3600);
    int64_t now = kToday + 7200;
    for (auto _ : state) {
        archive::RetentionOutcome out = a.Retain(now);
        now += 3600;
        benchmark::DoNotOptimize(out.removedPictures);
    }
}
BENCHMARK(BM_HourlyWithSizeCap)->Unit(benchmark::kMillisecond);

// One picture archived into a day that already holds a full day: the
// hard link, the day index (1,440 names, JSON and script) rewritten.
void BM_AddToAFullDay(benchmark::State& state) {
    TheYear();
    const std::string folder = TheYear().root + "today/";
    fs::remove_all(folder);
    archive::Archive a;
    a.Configure({folder, 0, 0, 0});
    int64_t t = kToday;
    for (int m = 0; m < kPerDay - 1; ++m) a.Add(t + m * 60 + 30, TheYear().image, true);
    int64_t second = 0;
    for (auto _ : state) {
        // Same day, a new second each time: the index keeps growing a little.
        archive::AddOutcome out = a.Add(t + (second++ % 86400), TheYear().image, true);
        benchmark::DoNotOptimize(out.archived);
    }
}
BENCHMARK(BM_AddToAFullDay)->Unit(benchmark::kMicrosecond);

// The day index alone, 1,440 names.
void BM_DayIndexOfAFullDay(benchmark::State& state) {
    const std::string folder = TheYear().root + "index/";
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int m = 0; m < kPerDay; ++m) names.push_back(archive::PictureName(kToday + m * 60, ".jpg"));
    for (auto _ : state) benchmark::DoNotOptimize(archive::WriteDayIndex(folder, "2026-12-26", names, 50000 * 1440, nullptr));
}
BENCHMARK(BM_DayIndexOfAFullDay)->Unit(benchmark::kMicrosecond);

// The hour a day ages out: its 1,440 pictures removed (the oldest day each time).
void BM_RemoveTheOldestDay(benchmark::State& state) {
    TheYear();
    int keep = kDays;
    for (auto _ : state) {
        archive::Archive a;
        a.Configure(Config(keep--, 0));
        archive::RetentionOutcome out = a.Retain(kToday + 3600);
        if (out.removedPictures != kPerDay) {
            std::fprintf(stderr, "removed %lld pictures, %d days: %s\n", static_cast<long long>(out.removedPictures),
                         out.removedDays, out.failure.c_str());
            state.SkipWithError("not one day removed");
        }
    }
}
BENCHMARK(BM_RemoveTheOldestDay)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// How long the interface thread waits for the write lease of an in-place
// write: with nobody reading, and with a reader in another process that
// keeps the file open for good (a server caching open files), where no
// lease can be had and the write goes on without one.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "process/process_signals.h"
#include "files/reader_fence.h"

namespace {

std::string ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvane-fence-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
}

void BM_FenceWithoutReaders(benchmark::State& state) {
    platform::PrepareProcessSignals();
    const std::string path = ScratchFile();
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool held = false;
    for (auto _ : state) {
        platform::ReaderFence fence(fd);
        held = fence.held();
    }
    state.counters["held"] = held ? 1 : 0;
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_FenceWithoutReaders)->Unit(benchmark::kMicrosecond);

void BM_FenceWithAReaderThatNeverCloses(benchmark::State& state) {
    platform::PrepareProcessSignals();
    const std::string path = ScratchFile();
    int ready[2];
    if (pipe(ready) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    pid_t reader = fork();
    if (reader == 0) {
        int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char c = held >= 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c != 'y') state.SkipWithError("reader");
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool held = false;
    for (auto _ : state) {
        platform::ReaderFence fence(fd);
        held = fence.held();
    }
    state.counters["held"] = held ? 1 : 0;
    close(fd);
    kill(reader, SIGTERM);
    waitpid(reader, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    unlink(path.c_str());
}
BENCHMARK(BM_FenceWithAReaderThatNeverCloses)->Unit(benchmark::kMillisecond);

}  // namespace

#include "tests/fakes/fakes.h"

#include <ctime>

namespace fakes {

int FakeMessageBoxes::Show(const std::string& text, unsigned type) {
    shown.push_back({text, type});
    if (whileOpen) whileOpen();
    return 1;
}

void FakeTimer::Set(unsigned id, unsigned periodMs) {
    periods[id] = periodMs;
    ++setCalls;
}

void FakeTimer::Kill(unsigned id) {
    periods.erase(id);
    ++killCalls;
}

std::string FakeClock::FormatLocal(int64_t seconds, const char* format) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, format, &utc);
    return std::string(buf, n);
}

bool FakeFileChooser::ChooseSaveFile(const platform::SaveChooserOptions& options, std::string* path) {
    asked.push_back(options);
    if (!confirm) return false;
    *path = answer;
    return true;
}

}  // namespace fakes

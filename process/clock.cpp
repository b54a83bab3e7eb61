#include "process/clock.h"

#include <ctime>
#include <locale.h>

namespace platform {

int64_t SystemClock::Now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string SystemClock::FormatLocal(int64_t seconds, const char* format) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    // The stamp must use English names whatever the user's LC_TIME is.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char buf[128];
    size_t n = cLocale ? strftime_l(buf, sizeof buf, format, &local, cLocale)
                       : std::strftime(buf, sizeof buf, format, &local);
    return std::string(buf, n);
}

}  // namespace platform

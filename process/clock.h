#pragma once
// The system clock in whole seconds, and local-time formatting.
#include <cstdint>
#include <string>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t Now() = 0;
    // strftime in the C locale (English day and month names).
    virtual std::string FormatLocal(int64_t seconds, const char* format) = 0;
};

// time() and localtime_r.
class SystemClock : public Clock {
public:
    int64_t Now() override;
    std::string FormatLocal(int64_t seconds, const char* format) override;
};

}  // namespace platform

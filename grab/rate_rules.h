#pragma once
// The limits of the update rate per unit, and the message and corrected
// count of the first rule a count breaks.
#include <cstdint>

namespace grab {

struct RateRule {
    int unit;
    const char* message;
    unsigned icon;  // message-box icon flag, 0 for none
    int32_t newCount;
};

// The first rule that applies to `count` in `unit`, or null when the count
// is accepted (or the unit is outside the table).
const RateRule* FindRateRule(int unit, int32_t count);

}  // namespace grab

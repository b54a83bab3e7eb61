#include "grab/rate_rules.h"

#include "platform/message_box.h"

namespace grab {

namespace {

enum Compare { Below, Above, Equal };

struct Condition {
    Compare compare;
    int32_t limit;
};

struct Entry {
    Condition condition;
    RateRule rule;
};

// In the order they are tested; the first match ends the check.
const Entry kRules[] = {
    {{Below, 5}, {0, "The update rate cannot be less than 5 seconds", platform::MB_OK, 5}},
    {{Above, 59}, {0, "Specify a number between 5 and 59 seconds", platform::MB_OK, 59}},
    {{Below, 1}, {1, "Zero minutes is not a valid update rate", platform::MB_OK, 1}},
    {{Above, 59}, {1, "Specify a number between 10 and 59 minutes", platform::MB_OK, 59}},
    {{Below, 1}, {2, "Zero hours is not a valid update rate", platform::MB_OK, 1}},
    {{Above, 59}, {2, "Specify a number between 10 and 59 hours", platform::MB_OK, 59}},
    {{Below, 1}, {3, "Zero days is not a valid update rate", platform::MB_OK, 1}},
    {{Equal, 666}, {3, "Tobrek - is that you boy?", platform::MB_ICONQUESTION, 13}},
    {{Above, 366}, {3, "Due to the chosen OS this is invalid", platform::MB_OK, 366}},
};

bool Matches(const Condition& c, int32_t count) {
    switch (c.compare) {
        case Below:
            return count < c.limit;
        case Above:
            return count > c.limit;
        default:
            return count == c.limit;
    }
}

}  // namespace

const RateRule* FindRateRule(int unit, int32_t count) {
    for (const Entry& entry : kRules)
        if (entry.rule.unit == unit && Matches(entry.condition, count)) return &entry.rule;
    return nullptr;
}

}  // namespace grab

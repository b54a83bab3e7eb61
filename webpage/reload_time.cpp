#include "webpage/reload_time.h"

namespace webpage {

namespace {

// Browsers reload at most this often, whatever the update rate.
constexpr int32_t kMaxReloadSeconds = 30;
// A damaged store can leave an interval below 1: 0 would reload without
// pause and a negative value never. Use the shortest rate the rules allow.
constexpr int32_t kMinReloadSeconds = 5;

}  // namespace

int32_t ReloadSeconds(int32_t intervalSeconds) {
    if (intervalSeconds < 1) return kMinReloadSeconds;
    return intervalSeconds < kMaxReloadSeconds ? intervalSeconds : kMaxReloadSeconds;
}

}  // namespace webpage

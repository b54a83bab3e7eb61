#pragma once
// How often a page without script reloads itself.
#include <cstdint>

namespace webpage {

// The interval, at most 30 s; an interval below 1 (a damaged store) gives 5 s.
int32_t ReloadSeconds(int32_t intervalSeconds);

}  // namespace webpage

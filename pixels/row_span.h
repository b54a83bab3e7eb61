#pragma once
// A run of whole pixel rows of a frame, top row first.
#include <cstdint>

namespace platform {

struct RowSpan {
    int32_t first = 0;
    int32_t count = 0;
};

}  // namespace platform

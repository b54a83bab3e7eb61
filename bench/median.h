#pragma once
// The median of a benchmark's rounds: one round hit by a burst of load on
// the machine moves it less than it moves the mean.
#include <algorithm>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench

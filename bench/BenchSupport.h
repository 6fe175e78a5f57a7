#pragma once
// Helpers every benchmark shares: elapsed seconds between two clock readings
// and the median of repeated measurements.
#include <algorithm>
#include <chrono>
#include <vector>

namespace VornBench {

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace VornBench

// latency.h - what the latency benchmarks share: the monotonic clock in
// milliseconds or microseconds, and a percentile of a set of samples.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

inline double monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) * 1e-6;
}

inline double monotonic_us() { return monotonic_ms() * 1000.0; }

// The sample at fraction p (0..1) of the sorted samples; 0 for none.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The spread of a bench's repeated measurements: each measurement runs at
// least three times and the bench prints the minimum, the median and the
// maximum beside its target.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace BenchStats {

constexpr int kMinimumRuns = 3;

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// Seconds of `call`, `runs` times; `before` (untimed) runs ahead of each call.
inline Spread timeRuns(int runs, const std::function<void()> &call, const std::function<void()> &before = {})
{
    std::vector<double> seconds;
    for (int r = 0; r < std::max(runs, kMinimumRuns); ++r) {
        if (before)
            before();
        QElapsedTimer clock;
        clock.start();
        call();
        seconds.push_back(clock.nsecsElapsed() / 1e9);
    }
    return spreadOf(seconds);
}

// "min / median / max" of a spread, each multiplied by `scale` and printed with `format`.
inline void printSpread(const Spread &s, double scale = 1.0, const char *format = "%.3f")
{
    std::printf(format, s.min * scale);
    std::printf(" / ");
    std::printf(format, s.median * scale);
    std::printf(" / ");
    std::printf(format, s.max * scale);
}

} // namespace BenchStats

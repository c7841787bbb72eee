// Timing helpers shared by the benchmarks: every figure is the minimum and
// the median of several runs, since this machine's speed varies from run to
// run and one best time alone hides how often it is reached.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace quor::bench {

using Clock = std::chrono::steady_clock;

struct Spread {
  double min = 0.0;
  double median = 0.0;
};

inline Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  return Spread{values.front(), median};
}

inline Spread scaled(Spread s, double factor) { return Spread{s.min * factor, s.median * factor}; }

// A rate from a spread of times: the fastest time gives the highest rate.
inline Spread inverse(Spread seconds, double amount) {
  return Spread{amount / seconds.min, amount / seconds.median};
}

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace quor::bench

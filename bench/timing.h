// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' one way of timing: milliseconds of each of a number of
// runs, and their median.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace tolvane::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of each of n runs of f; empty when a run fails.
inline std::vector<double> Time(int n, const std::function<bool()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!f()) {
      std::fprintf(stderr, "a run failed\n");
      return {};
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  return ms;
}

}  // namespace tolvane::bench

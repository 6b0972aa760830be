// SPDX-License-Identifier: GPL-3.0-or-later
// What reading a network description costs as it grows: a registry of n keys
// in one object, where every key is checked against all before it for a
// repeat. The time per key should not grow with n.

#include <benchmark/benchmark.h>
#include <string>

#include "platform/sim/sim.h"

namespace {

std::string RegistryOf(int keys) {
  std::string text = "{\"registry\": {";
  for (int i = 0; i < keys; ++i) {
    if (i > 0) text += ",\n";
    text += "\"HKEY_CLASSES_ROOT\\\\Type" + std::to_string(i) + "\": \"value\"";
  }
  return text + "}}";
}

void BM_LoadRegistry(benchmark::State& state) {
  const std::string text = RegistryOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string error;
    auto spec = tolvane::sim::ParseText(text, "bench.json", error);
    if (!spec) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(spec);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadRegistry)
    ->RangeMultiplier(2)
    ->Range(10000, 80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();

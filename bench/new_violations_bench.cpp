// newViolations on two runs of N error lines each, most lines shared, some repeated,
// a few fixed and a few introduced: the time per line should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compiler_like_output.h"
#include "verdict.h"

namespace tsg::bench {
namespace {

struct TwoRuns {
  std::vector<std::string> storage;
  std::vector<ErrorLine> previous;
  std::vector<ErrorLine> current;
};

// The current run is the previous one reordered, with one line in twenty replaced by a
// new line; files with several errors give repeated texts.
TwoRuns twoRuns(std::size_t linesPerSide) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> file(0, static_cast<std::uint32_t>(linesPerSide));
  std::uniform_int_distribution<int> percent(0, 99);
  TwoRuns runs;
  runs.storage.reserve(linesPerSide * 2);
  for (std::size_t i = 0; i < linesPerSide; ++i) {
    runs.storage.push_back(errorLineText(file(random), random));
  }
  for (std::size_t i = 0; i < linesPerSide; ++i) {
    runs.previous.push_back(runs.storage[i]);
  }
  std::vector<std::size_t> order(linesPerSide);
  for (std::size_t i = 0; i < linesPerSide; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (std::size_t index : order) {
    if (percent(random) < 5) {
      runs.storage.push_back(errorLineText(file(random), random) + " (new)");
      runs.current.push_back(runs.storage.back());
    } else {
      runs.current.push_back(runs.storage[index]);
    }
  }
  return runs;
}

void BM_NewViolations(benchmark::State& state) {
  TwoRuns runs = twoRuns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<ErrorLine> violations = newViolations(runs.previous, runs.current);
    benchmark::DoNotOptimize(violations.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NewViolations)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Arg(300'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tsg::bench

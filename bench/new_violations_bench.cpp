// newViolations on two runs of N error lines each, viewed in two contiguous outputs as in
// a real run: most lines shared, one in twenty replaced by a new one. Time per line should
// stay flat as N grows; the shuffled variant removes the locality that a shared order gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compiler_like_output.h"
#include "error_lines.h"
#include "verdict.h"

namespace tsg::bench {
namespace {

struct TwoRuns {
  std::string previousOutput;
  std::string currentOutput;
  std::vector<ErrorLine> previous;
  std::vector<ErrorLine> current;
};

TwoRuns twoRuns(std::size_t linesPerSide, bool shuffled) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> file(0, static_cast<std::uint32_t>(linesPerSide));
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> lines;
  lines.reserve(linesPerSide);
  for (std::size_t i = 0; i < linesPerSide; ++i)
    lines.push_back(errorLineText(file(random), random));
  std::vector<std::size_t> order(linesPerSide);
  for (std::size_t i = 0; i < linesPerSide; ++i) order[i] = i;
  if (shuffled) std::shuffle(order.begin(), order.end(), random);

  TwoRuns runs;
  for (const std::string& line : lines) runs.previousOutput += line + '\n';
  for (std::size_t index : order) {
    if (percent(random) < 5) {
      runs.currentOutput += errorLineText(file(random), random) + " (new)\n";
    } else {
      runs.currentOutput += lines[index] + '\n';
    }
  }
  runs.previous = errorLines(runs.previousOutput);
  runs.current = errorLines(runs.currentOutput);
  return runs;
}

void runNewViolations(benchmark::State& state, bool shuffled) {
  TwoRuns runs = twoRuns(static_cast<std::size_t>(state.range(0)), shuffled);
  for (auto _ : state) {
    std::vector<ErrorLine> violations = newViolations(runs.previous, runs.current);
    benchmark::DoNotOptimize(violations.data());
  }
  // Items are the lines of both sides.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
  state.SetComplexityN(state.range(0));
}

void BM_NewViolations(benchmark::State& state) {
  runNewViolations(state, false);
}
void BM_NewViolationsShuffled(benchmark::State& state) {
  runNewViolations(state, true);
}

BENCHMARK(BM_NewViolations)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewViolationsShuffled)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tsg::bench

// newViolations on two runs of N error lines each, viewed in two contiguous outputs as in
// a real run, in five shapes: the same lines in the same order; one line in twenty replaced
// by a new one; half of them new; all of them new, so that every current line misses the
// table; and the same lines in shuffled order, which removes the locality a shared order
// gives. Time per line should stay flat as N grows.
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

enum class Shape { SameLines, OneInTwentyNew, HalfNew, AllNew, Shuffled };

// Out of a hundred current lines, how many are new ones, shared with no previous line.
int newPercent(Shape shape) {
  switch (shape) {
    case Shape::OneInTwentyNew:
      return 5;
    case Shape::HalfNew:
      return 50;
    case Shape::AllNew:
      return 100;
    case Shape::SameLines:
    case Shape::Shuffled:
      break;
  }
  return 0;
}

TwoRuns twoRuns(std::size_t linesPerSide, Shape shape) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> file(0, static_cast<std::uint32_t>(linesPerSide));
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> lines;
  lines.reserve(linesPerSide);
  for (std::size_t i = 0; i < linesPerSide; ++i)
    lines.push_back(errorLineText(file(random), random));
  std::vector<std::size_t> order(linesPerSide);
  for (std::size_t i = 0; i < linesPerSide; ++i) order[i] = i;
  if (shape == Shape::Shuffled) std::shuffle(order.begin(), order.end(), random);

  TwoRuns runs;
  for (const std::string& line : lines) runs.previousOutput += line + '\n';
  const int newShare = newPercent(shape);
  for (std::size_t index : order) {
    if (percent(random) < newShare) {
      // No previous line ends in " (new)".
      runs.currentOutput += errorLineText(file(random), random) + " (new)\n";
    } else {
      runs.currentOutput += lines[index] + '\n';
    }
  }
  runs.previous = errorLines(runs.previousOutput);
  runs.current = errorLines(runs.currentOutput);
  return runs;
}

void BM_NewViolations(benchmark::State& state, Shape shape) {
  TwoRuns runs = twoRuns(static_cast<std::size_t>(state.range(0)), shape);
  for (auto _ : state) {
    std::vector<ErrorLine> violations = newViolations(runs.previous, runs.current);
    benchmark::DoNotOptimize(violations.data());
  }
  // Items are the lines of both sides.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
  state.SetComplexityN(state.range(0));
}

#define TSG_NEW_VIOLATIONS_BENCHMARK(name, shape)  \
  BENCHMARK_CAPTURE(BM_NewViolations, name, shape) \
      ->RangeMultiplier(10)                        \
      ->Range(10'000, 1'000'000)                   \
      ->Complexity(benchmark::oN)                  \
      ->Unit(benchmark::kMillisecond)

TSG_NEW_VIOLATIONS_BENCHMARK(same_lines, Shape::SameLines);
TSG_NEW_VIOLATIONS_BENCHMARK(one_in_twenty_new, Shape::OneInTwentyNew);
TSG_NEW_VIOLATIONS_BENCHMARK(half_new, Shape::HalfNew);
TSG_NEW_VIOLATIONS_BENCHMARK(all_new, Shape::AllNew);
TSG_NEW_VIOLATIONS_BENCHMARK(shuffled, Shape::Shuffled);

}  // namespace
}  // namespace tsg::bench

// errorLines over compiler-like output; the size is TSG_BENCH_OUTPUT_MIB mebibytes
// (256 unless set), large enough to exceed every cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler_like_output.h"
#include "error_lines.h"

namespace tsg::bench {
namespace {

std::size_t outputBytes() {
  const char* mib = std::getenv("TSG_BENCH_OUTPUT_MIB");
  std::size_t size = mib != nullptr ? std::strtoull(mib, nullptr, 10) : 256;
  return (size == 0 ? 256 : size) << 20;
}

// The same output with every error message naming types spelt with capital S: the byte the
// marker search stops at then stands five times in each error line instead of once.
std::string withCapitalSTypes(const std::string& output) {
  constexpr std::string_view message = "Parameter 'x' implicitly has an 'any' type.";
  constexpr std::string_view replacement =
      "Type 'SessionState' is not assignable to type 'SessionSettings'.";
  std::string changed;
  changed.reserve(output.size() * 3 / 2);
  std::size_t at = 0;
  for (std::size_t found; (found = output.find(message, at)) != std::string::npos;) {
    changed.append(output, at, found - at).append(replacement);
    at = found + message.size();
  }
  return changed.append(output, at);
}

void measure(benchmark::State& state, const std::string& output) {
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<ErrorLine> lines = errorLines(output);
    found = lines.size();
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
  state.counters["error_lines"] = static_cast<double>(found);
  state.SetLabel(std::to_string(output.size() >> 20) + " MiB");
}

void BM_ErrorLines(benchmark::State& state) {
  measure(state, compilerLikeOutput(outputBytes(), 3));
}
BENCHMARK(BM_ErrorLines)->Unit(benchmark::kMillisecond);

void BM_ErrorLinesCapitalSTypes(benchmark::State& state) {
  measure(state, withCapitalSTypes(compilerLikeOutput(outputBytes(), 3)));
}
BENCHMARK(BM_ErrorLinesCapitalSTypes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tsg::bench

// errorLines over compiler-like output; the size is TSG_BENCH_OUTPUT_MIB mebibytes
// (256 unless set), large enough to exceed every cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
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

void BM_ErrorLines(benchmark::State& state) {
  std::string output = compilerLikeOutput(outputBytes(), 3);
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
BENCHMARK(BM_ErrorLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tsg::bench

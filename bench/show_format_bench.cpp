// showFormat on one 100 MB line of mixed bytes: mostly compiler text, with UTF-8,
// control bytes, quotes and digits after high bytes so that every escape path runs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "quoted_line.h"

namespace tsg::bench {
namespace {

constexpr std::size_t lineBytes = 100'000'000;

std::string mixedBytes(std::size_t size) {
  static constexpr std::string_view text =
      "src/file12.ts(12,5): error TS7006: Parameter 'x' implicitly has an 'any' type. ";
  std::mt19937 random(11);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    int roll = percent(random);
    if (roll < 80) {
      bytes.push_back(text[i % text.size()]);
    } else if (roll < 90) {
      bytes.append("\xc3\xa9");  // a UTF-8 character
    } else if (roll < 93) {
      bytes.append(
          "\xff"
          "7");  // a decimal escape before a digit
    } else {
      bytes.push_back(static_cast<char>(anyByte(random)));
    }
  }
  bytes.resize(size);
  return bytes;
}

void BM_ShowFormat(benchmark::State& state) {
  std::string line = mixedBytes(lineBytes);
  std::size_t quotedBytes = 0;
  for (auto _ : state) {
    std::string quoted = showFormat(line);
    quotedBytes = quoted.size();
    benchmark::DoNotOptimize(quoted.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.counters["quoted_bytes"] = static_cast<double>(quotedBytes);
}
BENCHMARK(BM_ShowFormat)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tsg::bench

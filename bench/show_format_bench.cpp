// showFormat on one 100 MB line: mixed bytes, where every escape path runs, and compiler
// text that is printable ASCII apart from a rare UTF-8 character or quote.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "quoted_line.h"

namespace tsg::bench {
namespace {

constexpr std::size_t lineBytes = 100'000'000;

// `textPercent` of the pieces are compiler text; the rest are UTF-8 characters, a decimal
// escape before a digit, or any byte at all.
std::string lineOfBytes(std::size_t size, int textPercent) {
  static constexpr std::string_view text =
      "src/file12.ts(12,5): error TS7006: Parameter 'x' implicitly has an \"any\" type. ";
  std::mt19937 random(11);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::string bytes;
  bytes.reserve(size + 2);
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    int roll = percent(random);
    if (roll < textPercent) {
      bytes.push_back(text[i % text.size()]);
    } else if (roll < textPercent + (100 - textPercent) / 2) {
      bytes.append("\xc3\xa9");
    } else if (roll < textPercent + (100 - textPercent) * 3 / 4) {
      bytes.append(
          "\xff"
          "7");
    } else {
      bytes.push_back(static_cast<char>(anyByte(random)));
    }
  }
  bytes.resize(size);
  return bytes;
}

void BM_ShowFormat(benchmark::State& state) {
  std::string line = lineOfBytes(lineBytes, static_cast<int>(state.range(0)));
  std::size_t quotedBytes = 0;
  for (auto _ : state) {
    std::string quoted = showFormat(line);
    quotedBytes = quoted.size();
    benchmark::DoNotOptimize(quoted.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.counters["quoted_bytes"] = static_cast<double>(quotedBytes);
}
// The argument is the share of compiler text, in percent.
BENCHMARK(BM_ShowFormat)->ArgName("text_percent")->Arg(80)->Arg(99)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tsg::bench

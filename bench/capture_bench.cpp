// A large compiler output (TSG_BENCH_CAPTURE_MIB mebibytes, 1024 unless set), each figure
// beside its baseline in the same run: one compiler run capturing it against the stand-in
// piped through cat, and errorLines over it against grep -c on the same file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "check.h"
#include "compiler_like_output.h"
#include "error_lines.h"
#include "path.h"

namespace tsg::bench {
namespace {

namespace fs = std::filesystem;

// A project directory and a stand-in "yarn" that writes the prepared output, first on PATH.
struct CaptureFixture {
  // The process id keeps two runs started at the same time from sharing a directory.
  fs::path root = fs::temp_directory_path() / ("tsg-capture-bench-" + std::to_string(getpid()));
  // Bytes really written to output.txt, not the size asked for; every throughput figure is
  // computed from it.
  std::size_t size = 0;

  CaptureFixture() {
    const char* mib = std::getenv("TSG_BENCH_CAPTURE_MIB");
    std::size_t wanted = (mib != nullptr ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "project");
    std::ofstream output(root / "output.txt", std::ios::binary);
    std::string chunk = compilerLikeOutput(8 << 20, 7);
    // Only whole chunks are written, so the file can exceed the request: a chunk is 8 MiB plus at
    // most the rest of its last line, and 1024 MiB takes 128 of them.
    for (; size < wanted; size += chunk.size()) output << chunk;
    std::ofstream(root / "bin" / "yarn")
        << "#!/bin/sh\nexec cat '" << (root / "output.txt").string() << "'\n";
    // Without the execute bit the PATH search would pass over the script.
    fs::permissions(root / "bin" / "yarn", fs::perms::owner_all);
    std::string path = (root / "bin").string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    [[maybe_unused]] int warm =
        std::system(("cat '" + (root / "output.txt").string() + "' >/dev/null").c_str());
  }
  ~CaptureFixture() { fs::remove_all(root); }
};

// Built on the first call, which each benchmark makes before its timed loop, so setup is never
// measured; the directory goes when statics are destroyed at exit.
CaptureFixture& fixture() {
  static CaptureFixture instance;
  return instance;
}

// Linux reports ru_maxrss in KiB, so 2097152 gives 2048. It is a high-water mark for the whole
// process, without its children, and never falls: a benchmark that holds a large buffer must not
// run before the one reporting this.
double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RunTSCCapture(benchmark::State& state) {
  CaptureFixture& f = fixture();
  PathValue project = pathFromBytes((f.root / "project").string());
  for (auto _ : state) {
    TSCResult result = runTSC(project, Revision::Current);
    benchmark::DoNotOptimize(result.numErrors);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
  state.counters["peak_rss_MiB"] = peakRssMib();
  state.counters["captured_MiB"] = static_cast<double>(f.size >> 20);
}
// Wall time is needed because child processes do much of the work, and their CPU time is not
// charged to this thread.
BENCHMARK(BM_RunTSCCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StandInThroughCat(benchmark::State& state) {
  CaptureFixture& f = fixture();
  for (auto _ : state) {
    int status = std::system("yarn | cat > /dev/null");
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_StandInThroughCat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ErrorLinesOnCapture(benchmark::State& state) {
  CaptureFixture& f = fixture();
  std::ifstream in(f.root / "output.txt", std::ios::binary);
  // Loaded before timing starts, so the loop measures the scan alone. The error lines are views
  // into this string, which must outlive them.
  std::string output(f.size, '\0');
  in.read(output.data(), static_cast<std::streamsize>(output.size()));
  for (auto _ : state) {
    std::vector<ErrorLine> lines = errorLines(output);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_ErrorLinesOnCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GrepCountOnCapture(benchmark::State& state) {
  CaptureFixture& f = fixture();
  std::string command = "grep -c -F ': error TS' '" + (f.root / "output.txt").string() + "' >'" +
                        (f.root / "count.txt").string() +
                        "'";  // on /dev/null grep -c stops at the first match
  for (auto _ : state) {
    // The time includes starting the shell and grep, a small share when the file is large.
    int status = std::system(command.c_str());
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_GrepCountOnCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tsg::bench

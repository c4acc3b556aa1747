// The merge as sweeps grow: four shards of a sweep of more seeds, more conditions or more
// generations, written before the timing, then merged into a package. Printed per case: the
// merge's wall time, the peak resident memory of the merge process, the bytes of the shards
// it read, and that memory against one condition's runs (what the merge holds at a time).
// The memory grows with one condition's runs (seeds × generations) and not with the count
// of conditions; time ÷ reading the same files is printed beside it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "tool_child.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kShards = 4;

struct Case {
  int seeds;
  const char* percents;
  int conditions;  // how many percentages the list names
  int generations;
};

// The smallest model (two organisms of one gene) so that making the shards costs little
// beside what is merged: the merge's work is in the means, whatever made them.
const Case kCases[] = {
    // More seeds: one condition's runs grow.
    {4096, "0:99:10", 10, 70},
    {16384, "0:99:10", 10, 70},
    {65536, "0:99:10", 10, 70},
    // More conditions of the same runs: the memory stays where it is.
    {4096, "0:99:10", 10, 700},
    {4096, "0:78:2", 40, 700},
    {4096, "0:99", 100, 700},
    // More generations.
    {4096, "0:99:10", 10, 7000},
    {65536, "0:99:10", 10, 700},
};

struct Measured {
  double seconds = 0, readSeconds = 0;
  long peakKb = 0;
  std::size_t bytes = 0;
};
std::vector<Measured> measured(std::size(kCases));

std::string root() { return "/tmp/bench_merge_" + std::to_string(getpid()); }

std::vector<std::string> sweepArgs(const Case& c) {
  return {"--percent",    c.percents, "--seeds",       "0:" + std::to_string(c.seeds - 1),
          "--population", "2",        "--genes",       "1",
          "--cut",        "0",        "--generations", std::to_string(c.generations),
          "--reach",      "0.9",      "--quiet"};
}

void mergeCase(benchmark::State& state, std::size_t index) {
  const Case& c = kCases[index];
  const std::string shards = root() + "/shards", merged = root() + "/merged";
  fs::remove_all(shards);
  fs::create_directories(shards);
  std::vector<bench_tool::Child> children;
  for (unsigned k = 0; k < kShards; ++k) {
    std::vector<std::string> args = sweepArgs(c);
    args.insert(args.end(), {"--shard", std::to_string(k) + "/" + std::to_string(kShards),
                             "--package", shards + "/" + std::to_string(k), "--threads", "1"});
    children.push_back(bench_tool::start(TAVRIN_SIM_EXE, args, "bench_merge"));
  }
  for (const bench_tool::Child& child : children)
    if (!bench_tool::finish(child, state)) return;
  Measured& m = measured[index];
  for (const auto& entry : fs::recursive_directory_iterator(shards))
    if (entry.is_regular_file()) m.bytes += entry.file_size();
  for (auto _ : state) {
    fs::remove_all(merged);
    std::vector<std::string> args{"merge"};
    for (unsigned k = 0; k < kShards; ++k) args.push_back(shards + "/" + std::to_string(k));
    args.insert(args.end(), {"--package", merged, "--threads", std::to_string(kShards), "--quiet"});
    const auto start = std::chrono::steady_clock::now();
    const bench_tool::Child child = bench_tool::start(TAVRIN_SIM_EXE, args, "bench_merge");
    rusage usage{};
    if (!bench_tool::finish(child, state, &usage)) return;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKb = usage.ru_maxrss;
  }
  // Reading the same files, from the page cache as the merge found them.
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(bench_tool::readFilesBelow(shards));
  m.readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["peak_MB"] = double(m.peakKb) / 1024;
  state.counters["read_MB"] = double(m.bytes) / 1e6;
  fs::remove_all(shards);
  fs::remove_all(merged);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const std::string name = "merge/seeds:" + std::to_string(c.seeds) +
                             "/conditions:" + std::to_string(c.conditions) +
                             "/generations:" + std::to_string(c.generations);
    benchmark::RegisterBenchmark(name.c_str(), mergeCase, i)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  tavrin::bench::RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  fs::remove_all(root());
  std::printf(
      "\nMerging 4 shards (--threads 4) into a package:\n"
      "   seeds  conds  gens      runs   read MB   merge s  peak MB  one condition MB"
      "  merge/read\n");
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const Measured& m = measured[i];
    if (m.seconds <= 0) continue;
    const double condition = double(c.seeds) * c.generations * sizeof(float) / 1e6;
    std::printf("  %6d  %5d  %4d  %8lld  %8.1f  %8.2f  %7.1f  %16.1f  %10.1f\n", c.seeds,
                c.conditions, c.generations, (long long)c.seeds * c.conditions,
                double(m.bytes) / 1e6, m.seconds, double(m.peakKb) / 1024, condition,
                m.readSeconds > 0 ? m.seconds / m.readSeconds : 0.0);
  }
  return 0;
}

// The sweep's threads against independent processes: the same sweep run as N one-thread
// tavrin-sim processes on disjoint blocks of the seeds, all at once, and as one process on
// N threads over all of them, N the cores. Printed per round: the efficiency = wall time of
// the N processes / wall time of the one process (goal: at least 0.9). Each round runs
// percentages of its own, so that no round repeats the conditions of another.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "tool_child.h"

namespace {

constexpr int kRounds = 3;
constexpr int kSeeds = 65536;

// The percentages of a round: ten, offset by the round.
std::string percentsOf(int round) { return std::to_string(round) + ":99:10"; }

using bench_tool::Child;
using bench_tool::finish;

Child start(const std::vector<std::string>& args) {
  return bench_tool::start(TAVRIN_SIM_EXE, args, "bench_processes");
}

std::vector<std::string> sweepArgs(int round, int firstSeed, int seeds, unsigned threads) {
  return {"--percent",    percentsOf(round),     "--seed",    std::to_string(firstSeed),
          "--replicates", std::to_string(seeds), "--threads", std::to_string(threads),
          "--quiet"};
}

void processes(benchmark::State& state, unsigned n, int round) {
  for (auto _ : state) {
    std::vector<Child> children;
    for (unsigned k = 0; k < n; ++k) {
      const int first = int(std::size_t(kSeeds) * k / n);
      const int last = int(std::size_t(kSeeds) * (k + 1) / n);
      children.push_back(start(sweepArgs(round, first, last - first, 1)));
    }
    for (const Child& c : children) finish(c, state);
  }
}

void threads(benchmark::State& state, unsigned n, int round) {
  for (auto _ : state) finish(start(sweepArgs(round, 0, kSeeds, n)), state);
}

std::string nameOf(const char* what, int round) {
  return std::string(what) + "/round:" + std::to_string(round);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (int round = 1; round <= kRounds; ++round) {
    benchmark::RegisterBenchmark(nameOf("processes", round).c_str(), processes, cores, round)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark(nameOf("threads", round).c_str(), threads, cores, round)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  tavrin::bench::RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  std::printf(
      "\n%u one-thread processes on disjoint seed blocks / one process on %u threads, wall "
      "time (goal: at least 0.9):\n",
      cores, cores);
  const auto timeOf = [&](const std::string& name) {
    const auto it = recorder.seconds.find(name + "/iterations:1/real_time");
    return it == recorder.seconds.end() ? 0.0 : it->second;
  };
  for (int round = 1; round <= kRounds; ++round) {
    const double apart = timeOf(nameOf("processes", round));
    const double together = timeOf(nameOf("threads", round));
    if (apart > 0 && together > 0) std::printf("  round %d: %.2f\n", round, apart / together);
  }
  return 0;
}

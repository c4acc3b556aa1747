// The sweep's threads against independent processes: the same sweep run as N one-thread
// tavrin-sim processes on disjoint blocks of the seeds, all at once, and as one process on
// N threads over all of them, N the cores. Printed per round: the efficiency = wall time of
// the N processes / wall time of the one process (goal: at least 0.9). Each round runs
// percentages of its own, so that no round repeats the conditions of another.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

constexpr int kRounds = 3;
constexpr int kSeeds = 65536;

// The percentages of a round: ten, offset by the round.
std::string percentsOf(int round) { return std::to_string(round) + ":99:10"; }

struct Child {
  pid_t pid = -1;
  std::string errPath;
};

Child start(const std::vector<std::string>& args) {
  static int calls = 0;
  Child child;
  child.errPath =
      "/tmp/bench_processes_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(TAVRIN_SIM_EXE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&child.pid, TAVRIN_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Waits for the child; a failed run ends the benchmark with its stderr.
void finish(const Child& child, benchmark::State& state) {
  int status = 0;
  const bool ended = child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid;
  std::ifstream in(child.errPath);
  std::stringstream err;
  err << in.rdbuf();
  std::remove(child.errPath.c_str());
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tavrin-sim failed: %s\n", err.str().c_str());
    state.SkipWithError("tavrin-sim failed");
  }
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

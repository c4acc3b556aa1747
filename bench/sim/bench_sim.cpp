// The experiment as Plot runs it, a fresh seed for every run, against the generator steps
// it consumes; and sweeps of many experiments on one core and on all cores. Each ratio is
// printed against its baseline measured in the same run:
//   experiment / the same number of steps with the state in a register (goal: at most 0.5),
//   all-core scaling efficiency = one-core time per experiment / (cores x all-core time per
//   experiment), with as many threads as cores (goal: at least 0.85), also by processor
//   time, which shows how the experiments scale when other programs share the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "sim/experiment.h"
#include "sim/experiment_object.h"
#include "sim/random.h"

namespace {

constexpr int16_t kPercents[] = {0, 50, 99};
constexpr int kSeedCount = 1024;
constexpr int kSweepPerThread = 64;  // experiments per thread and iteration
constexpr int kSweepRounds = 5;

std::string sweepName(unsigned threads, int round) {
  return "sweep/threads:" + std::to_string(threads) + "/round:" + std::to_string(round);
}

// Distinct seeds spread over the 16 bits, taken in turn: no run repeats its predecessor's.
uint16_t seedOf(int64_t k) { return uint16_t((k % kSeedCount) * 40503); }

void runPlot(int16_t percent) {
  const ExperimentSettings s = plotSettings(percent);
  RunExperiment(MeanFitnessSeries, s.selectionCut, s.mutationPercent, s.sexualPercent);
}

// Generator steps of the experiment for percent from seed: the state after it, found again
// by stepping from the seed (the period is 2^32, so the count is unique).
int64_t stepsOf(uint16_t seed, int16_t percent) {
  SeedRandom(seed);
  runPlot(percent);
  const uint32_t end = RandomState();
  uint32_t x = seed;
  int64_t steps = 0;
  while (x != end) {
    x = x * 214013u + 2531011u;
    ++steps;
  }
  return steps;
}

void experiment(benchmark::State& state, int16_t percent, int64_t meanSteps) {
  int64_t k = 0;
  for (auto _ : state) {
    SeedRandom(seedOf(k++));
    runPlot(percent);
    benchmark::DoNotOptimize(MeanFitnessSeries);
    benchmark::ClobberMemory();
  }
  state.counters["steps"] = double(meanSteps);
}

// The same number of steps with the state in a register, no call and no store: what any
// run that stepped the generator once per draw, and did nothing else, would take.
void registerSteps(benchmark::State& state, int64_t steps) {
  int64_t k = 0;
  for (auto _ : state) {
    uint32_t x = seedOf(k++);
    uint32_t sum = 0;
    for (int64_t s = 0; s < steps; ++s) {
      x = x * 214013u + 2531011u;
      sum += (x >> 16) & 0x7FFF;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["steps"] = double(steps);
}

// A sweep of kSweepPerThread experiments per thread, percentages 0..99 in turn and a fresh
// seed each. Threads take the next experiment as they finish one, as a sweep tool would, so
// that a core shared with another program slows the sweep by its share only; each thread
// runs its experiments on an Experiment of its own.
// Processor time of the whole process (every thread) per experiment, by sweep name: with
// the wall-clock time it tells a core lost to another program from a slower experiment.
std::map<std::string, double> sweepCpuSeconds;

void sweep(benchmark::State& state, unsigned threads, const std::string& name) {
  int64_t first = 0;
  const int64_t count = int64_t(threads) * kSweepPerThread;
  const std::clock_t cpuBefore = std::clock();
  for (auto _ : state) {
    std::atomic<int64_t> next{0};
    auto work = [&next, first, count] {
      Experiment experiment;
      float series[kGenerationCount];
      for (int64_t e; (e = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
        const int64_t k = first + e;
        experiment.seed(seedOf(k));
        experiment.run(series, plotSettings(int16_t(k % 100)));
        benchmark::DoNotOptimize(series);
      }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    first += count;
  }
  const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  if (state.iterations() > 0) sweepCpuSeconds[name] = cpu / double(first);
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<int64_t> meanSteps;
  for (int16_t percent : kPercents) {
    int64_t total = 0;
    for (int k = 0; k < kSeedCount; k += 16) total += stepsOf(seedOf(k), percent);
    meanSteps.push_back(total / (kSeedCount / 16));
    const std::string p = std::to_string(percent);
    benchmark::RegisterBenchmark(("experiment/percent:" + p).c_str(), experiment, percent,
                                 meanSteps.back())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("register_steps/percent:" + p).c_str(), registerSteps,
                                 meanSteps.back())
        ->Unit(benchmark::kMicrosecond);
  }
  // One core and all cores in turn, several rounds, so that a spell of load from other
  // programs shows as one round's outlier rather than as a bias between the two.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (int round = 1; round <= kSweepRounds; ++round) {
    for (unsigned threads : {1u, cores}) {
      const std::string name = sweepName(threads, round);
      benchmark::RegisterBenchmark(name.c_str(), sweep, threads, name)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }

  tavrin::bench::RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  const auto& s = recorder.seconds;
  auto find = [&s](const std::string& name) {
    const auto it = s.find(name);
    return it == s.end() ? 0.0 : it->second;
  };
  const auto& cpu = recorder.cpuSeconds;
  auto findCpu = [&cpu](const std::string& name) {
    const auto it = cpu.find(name);
    return it == cpu.end() ? 0.0 : it->second;
  };
  std::printf(
      "\nexperiment on fresh seeds / as many generator steps in a register (goal: at most "
      "0.5),\nby wall-clock time and by the thread's CPU time\n");
  for (size_t i = 0; i < std::size(kPercents); ++i) {
    const std::string e = "experiment/percent:" + std::to_string(kPercents[i]);
    const std::string r = "register_steps/percent:" + std::to_string(kPercents[i]);
    if (find(e) > 0 && find(r) > 0 && findCpu(e) > 0 && findCpu(r) > 0) {
      std::printf(
          "  percent %2d: %6.1f us / %6.1f us over %lld steps = %.2f;  cpu %6.1f / %6.1f = %.2f\n",
          kPercents[i], find(e) * 1e6, find(r) * 1e6, static_cast<long long>(meanSteps[i]),
          find(e) / find(r), findCpu(e) * 1e6, findCpu(r) * 1e6, findCpu(e) / findCpu(r));
    }
  }
  std::printf(
      "sweep: experiments per second on one core and on %u cores. Scaling efficiency = one-core\n"
      "time / (cores x all-core time) per experiment (goal: at least 0.85); by processor time:\n"
      "the same ratio of processor time per experiment, which other programs do not enter\n",
      cores);
  std::vector<double> efficiencies, cpuEfficiencies;
  for (int round = 1; round <= kSweepRounds; ++round) {
    const double one = find(sweepName(1, round) + "/real_time");
    const double all = find(sweepName(cores, round) + "/real_time");
    const double cpuOne = sweepCpuSeconds[sweepName(1, round)];
    const double cpuAll = sweepCpuSeconds[sweepName(cores, round)];
    if (one <= 0 || all <= 0 || cpuOne <= 0 || cpuAll <= 0) continue;
    efficiencies.push_back(one / all);
    cpuEfficiencies.push_back(cpuOne / cpuAll);
    std::printf(
        "  round %d: %6.0f /s on one core, %7.0f /s on %u cores: efficiency %.2f; "
        "by processor time %.2f\n",
        round, kSweepPerThread / one, kSweepPerThread * cores / all, cores, one / all,
        cpuOne / cpuAll);
  }
  auto summary = [](const char* what, std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    std::printf("  %s: median %.2f, range %.2f..%.2f\n", what, values[values.size() / 2],
                values.front(), values.back());
  };
  summary("efficiency", efficiencies);
  summary("by processor time", cpuEfficiencies);
  return 0;
}

// The experiment as Plot runs it, a fresh seed for every run, against the generator steps
// it consumes; and sweeps of many experiments on one core and on all cores. Each ratio is
// printed against its baseline measured in the same run:
//   experiment / the same number of steps with the state in a register (goal: at most 0.5),
//   all-core scaling efficiency = one-core time per experiment / (cores x all-core time per
//   experiment), with as many threads as cores (goal: at least 0.85).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "sim/experiment.h"
#include "sim/experiment_engine.h"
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
void sweep(benchmark::State& state, unsigned threads) {
  int64_t first = 0;
  const int64_t count = int64_t(threads) * kSweepPerThread;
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
      benchmark::RegisterBenchmark(sweepName(threads, round).c_str(), sweep, threads)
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
  std::printf("\nexperiment on fresh seeds / as many generator steps in a register (goal: at most 0.5)\n");
  for (size_t i = 0; i < std::size(kPercents); ++i) {
    const std::string p = std::to_string(kPercents[i]);
    const double e = find("experiment/percent:" + p), r = find("register_steps/percent:" + p);
    if (e > 0 && r > 0) {
      std::printf("  percent %2d: %7.1f us / %7.1f us over %lld steps = %.2f\n", kPercents[i],
                  e * 1e6, r * 1e6, static_cast<long long>(meanSteps[i]), e / r);
    }
  }
  std::printf("sweep: experiments per second on one core and on %u cores; scaling efficiency "
              "(goal: at least 0.85)\n", cores);
  std::vector<double> efficiencies;
  for (int round = 1; round <= kSweepRounds; ++round) {
    const double one = find(sweepName(1, round) + "/real_time");
    const double all = find(sweepName(cores, round) + "/real_time");
    if (one <= 0 || all <= 0) continue;
    efficiencies.push_back(one / all);
    std::printf("  round %d: %6.0f /s on one core, %7.0f /s on %u cores: efficiency %.2f\n", round,
                kSweepPerThread / one, kSweepPerThread * cores / all, cores, one / all);
  }
  if (!efficiencies.empty()) {
    std::sort(efficiencies.begin(), efficiencies.end());
    std::printf("  efficiency median %.2f, range %.2f..%.2f\n",
                efficiencies[efficiencies.size() / 2], efficiencies.front(), efficiencies.back());
  }
  return 0;
}

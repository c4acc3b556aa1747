// RunExperiment for percentages 0, 50 and 99, against a baseline of as many bare
// NextRandom steps as the experiment consumes, measured in the same run. The summary
// gives experiment ÷ baseline; the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sim/experiment.h"
#include "sim/random.h"

namespace {

constexpr uint16_t kSeed = 2024;
constexpr int16_t kPercents[] = {0, 50, 99};

void runFor(int16_t percent) {
  SeedRandom(kSeed);
  RunExperiment(MeanFitnessSeries, int16_t(3 + percent / 5), 0, percent);
}

// Generator steps the experiment takes from its seed: the state after it, found again by
// stepping from the seed (the period is 2^32, so the count is unique).
int64_t stepsOf(int16_t percent) {
  runFor(percent);
  const uint32_t end = RandomState();
  SeedRandom(kSeed);
  int64_t steps = 0;
  while (RandomState() != end) {
    NextRandom();
    ++steps;
  }
  return steps;
}

void experiment(benchmark::State& state, int16_t percent, int64_t steps) {
  for (auto _ : state) {
    runFor(percent);
    benchmark::DoNotOptimize(MeanFitnessSeries);
    benchmark::ClobberMemory();
  }
  state.counters["steps"] = double(steps);
}

void baseline(benchmark::State& state, int64_t steps) {
  for (auto _ : state) {
    SeedRandom(kSeed);
    uint32_t sum = 0;
    for (int64_t s = 0; s < steps; ++s) sum += NextRandom();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["steps"] = double(steps);
}

// For comparison only: the same steps with the state in a register, no call and no store,
// the least any experiment drawing this often could take.
void registerSteps(benchmark::State& state, int64_t steps) {
  for (auto _ : state) {
    uint32_t x = kSeed;
    uint32_t sum = 0;
    for (int64_t s = 0; s < steps; ++s) {
      x = x * 214013u + 2531011u;
      sum += (x >> 16) & 0x7FFF;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["steps"] = double(steps);
}

// Keeps the console output and notes each benchmark's time per iteration for the summary.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        nanoseconds[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::map<int16_t, int64_t> steps;
  for (int16_t percent : kPercents) {
    steps[percent] = stepsOf(percent);
    const std::string p = std::to_string(percent);
    benchmark::RegisterBenchmark(("experiment/percent:" + p).c_str(), experiment, percent,
                                 steps[percent])
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("baseline/percent:" + p).c_str(), baseline, steps[percent])
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("register_steps/percent:" + p).c_str(), registerSteps,
                                 steps[percent])
        ->Unit(benchmark::kMicrosecond);
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nexperiment / baseline of as many NextRandom steps (goal: at most 1.5);\n"
              "for comparison, experiment / the same steps in a register\n");
  const auto& ns = reporter.nanoseconds;
  for (int16_t percent : kPercents) {
    const std::string p = std::to_string(percent);
    const auto e = ns.find("experiment/percent:" + p);
    const auto b = ns.find("baseline/percent:" + p);
    const auto r = ns.find("register_steps/percent:" + p);
    if (e == ns.end() || b == ns.end() || r == ns.end()) continue;
    std::printf("  percent %2d: %7.1f us / %7.1f us over %lld steps = %.2f   (/ %6.1f us = %.2f)\n",
                percent, e->second / 1e3, b->second / 1e3,
                static_cast<long long>(steps[percent]), e->second / b->second, r->second / 1e3,
                e->second / r->second);
  }
  return 0;
}

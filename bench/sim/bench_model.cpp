// The general model's runs against the bare generator chain of as many steps, each from a
// fresh seed, over several rounds measured in this one run:
//   the program's shape at 50 % (10,000 experiments a round; goal: at most 0.5),
//   ones fitness, uniform crossover, 1 % mutation at N = 100, 1,000, 30,000 and L = 24, 64
//   (goal: at most 1.0), and value fitness with the crossover at the middle at L = 64 (and
//   at N = 1,000, L = 64, G = 1,000),
// and the bytes a runner holds for each; then each case's generator draws per second on one
// core, the cost model's rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "sim/experiment_object.h"
#include "sim/model.h"

namespace {

constexpr int kRounds = 3;

// Distinct seeds spread over the 16 bits, taken in turn: no run repeats its predecessor's.
uint16_t seedOf(int64_t k) { return uint16_t(k * 40503); }

struct Case {
  std::string name;
  Model model;
  double goal;
  int64_t iterations;  // per round
  int stepSamples;     // seeds whose step counts give the mean
  int64_t meanSteps = 0;
  std::size_t bytesHeld = 0;
};

// Generator steps of a run from seed: the state after it, found again by stepping from the
// seed (the period is 2^32, so the count is unique).
int64_t stepsOf(ModelRunner& runner, const Model& m, uint16_t seed) {
  std::vector<float> means(size_t(m.generations));
  runner.run(m, seed, means.data());
  const uint32_t end = runner.randomState();
  uint32_t x = seed;
  int64_t steps = 0;
  while (x != end) {
    x = x * 214013u + 2531011u;
    ++steps;
  }
  return steps;
}

// Seeds continue across rounds, so that every run of a case is a fresh one.
int64_t nextSeed = 0;

void runs(benchmark::State& state, const Case* c) {
  ModelRunner runner;
  std::vector<float> means(size_t(c->model.generations));
  for (auto _ : state) {
    runner.run(c->model, seedOf(nextSeed++), means.data());
    benchmark::DoNotOptimize(means.data());
    benchmark::ClobberMemory();
  }
  state.counters["steps"] = double(c->meanSteps);
}

// The same number of steps with the state in a register, no call and no store: what any
// run that stepped the generator once per draw, and did nothing else, would take.
void registerSteps(benchmark::State& state, const Case* c) {
  for (auto _ : state) {
    uint32_t x = seedOf(nextSeed++);
    uint32_t sum = 0;
    for (int64_t s = 0; s < c->meanSteps; ++s) {
      x = x * 214013u + 2531011u;
      sum += (x >> 16) & 0x7FFF;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["steps"] = double(c->meanSteps);
}

std::string roundName(const std::string& what, const Case& c, int round) {
  return what + "/" + c.name + "/round:" + std::to_string(round);
}
// As the reporter names a benchmark with a fixed number of iterations.
std::string reportedName(const std::string& what, const Case& c, int round) {
  return roundName(what, c, round) + "/iterations:" + std::to_string(c.iterations);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::vector<Case> cases;
  cases.push_back({"program_percent:50", Model{}.set(plotSettings(50)), 0.5, 10000, 64});
  for (int32_t n : {100, 1000, 30000}) {
    for (int32_t genes : {24, 64}) {
      Model m;
      m.set(plotSettings(50));
      m.population = n;
      m.genes = genes;
      m.fitness = Fitness::Ones;
      m.crossover = Crossover::Uniform;
      m.mutation = 1;
      const int64_t iterations = n == 100 ? 2000 : n == 1000 ? 200 : 6;
      cases.push_back(
          {"ones_uniform_mutation:1/N:" + std::to_string(n) + "/L:" + std::to_string(genes), m, 1.0,
           iterations, n == 30000 ? 2 : 16});
    }
  }
  // Value fitness ranks by a radix sort of up to 64 bits.
  for (int32_t n : {1000, 30000}) {
    Model m;
    m.set(plotSettings(50));
    m.population = n;
    m.genes = 64;
    m.mutation = 1;
    cases.push_back({"value_half_mutation:1/N:" + std::to_string(n) + "/L:64", m, 1.0,
                     n == 1000 ? 200 : 6, n == 30000 ? 2 : 16});
  }
  // The example of a sweep that outgrows one machine: its runs' draws per second
  // are the cost model's rate (README, "At scale, on paper").
  {
    Model m;
    m.set(plotSettings(50));
    m.population = 1000;
    m.genes = 64;
    m.generations = 1000;
    cases.push_back({"value_half/N:1000/L:64/G:1000", m, 1.0, 10, 2});
  }
  for (Case& c : cases) {
    ModelRunner runner;
    int64_t total = 0;
    for (int k = 0; k < c.stepSamples; ++k) total += stepsOf(runner, c.model, seedOf(k * 7919));
    c.meanSteps = total / c.stepSamples;
    c.bytesHeld = runner.bytesHeld();
  }
  // The run and its baseline side by side in each round, so that a spell of load from other
  // programs shows as one round's outlier rather than as a bias between the two.
  for (int round = 1; round <= kRounds; ++round) {
    for (const Case& c : cases) {
      benchmark::RegisterBenchmark(roundName("run", c, round).c_str(), runs, &c)
          ->Iterations(c.iterations)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(roundName("register_steps", c, round).c_str(), registerSteps, &c)
          ->Iterations(c.iterations)
          ->Unit(benchmark::kMicrosecond);
    }
  }

  tavrin::bench::RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  std::printf(
      "\nrun on fresh seeds / as many generator steps in a register, by the thread's CPU "
      "time:\nmedian and range over %d rounds\n",
      kRounds);
  for (const Case& c : cases) {
    std::vector<double> ratios;
    for (int round = 1; round <= kRounds; ++round) {
      const auto run = recorder.cpuSeconds.find(reportedName("run", c, round));
      const auto steps = recorder.cpuSeconds.find(reportedName("register_steps", c, round));
      if (run == recorder.cpuSeconds.end() || steps == recorder.cpuSeconds.end() ||
          steps->second <= 0)
        continue;
      ratios.push_back(run->second / steps->second);
    }
    if (ratios.empty()) continue;
    std::sort(ratios.begin(), ratios.end());
    std::printf("  %-40s %11lld steps: %.2f (%.2f..%.2f; goal: at most %.1f), %zu KB held\n",
                c.name.c_str(), static_cast<long long>(c.meanSteps), ratios[ratios.size() / 2],
                ratios.front(), ratios.back(), c.goal, c.bytesHeld / 1024);
  }
  // The cost model's rate: a run's expected draws over its CPU time, on one core.
  std::printf("\ngenerator draws per second on one core (expectedDraws / CPU time of a run):\n");
  for (const Case& c : cases) {
    std::vector<double> rates;
    for (int round = 1; round <= kRounds; ++round) {
      const auto run = recorder.cpuSeconds.find(reportedName("run", c, round));
      if (run != recorder.cpuSeconds.end() && run->second > 0)
        rates.push_back(expectedDraws(c.model) / run->second);
    }
    if (rates.empty()) continue;
    std::sort(rates.begin(), rates.end());
    std::printf("  %-40s %13.0f draws a run: %.3g draws/s (%.3g..%.3g)\n", c.name.c_str(),
                expectedDraws(c.model), rates[rates.size() / 2], rates.front(), rates.back());
  }
  return 0;
}

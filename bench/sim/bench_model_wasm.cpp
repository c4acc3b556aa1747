// The general model in WebAssembly, run under node: each run from a fresh seed against the
// bare generator chain of as many steps, both timed in this one process over several
// rounds (median and range of the ratio), for ones fitness, uniform crossover and 1 %
// mutation at N = 100, 1,000, 30,000 and L = 24, 64, and the program's shape at 50 %.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/experiment_object.h"
#include "sim/model.h"

namespace {

constexpr int kRounds = 5;

// Distinct seeds spread over the 16 bits, taken in turn: no run repeats its predecessor's.
uint16_t seedOf(int64_t k) { return uint16_t(k * 40503); }
int64_t nextSeed = 0;
uint32_t checksum = 0;  // keeps the results alive

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Steps of one run from seed: the state after it, found again by stepping from the seed.
int64_t stepsOf(ModelRunner& runner, const Model& m, uint16_t seed, std::vector<float>& means) {
  runner.run(m, seed, means.data());
  uint32_t x = seed;
  int64_t steps = 0;
  while (x != runner.randomState()) {
    x = x * 214013u + 2531011u;
    ++steps;
  }
  return steps;
}

}  // namespace

int main() {
  struct Case {
    const char* name;
    Model model;
    int runs;  // per round
  };
  std::vector<Case> cases;
  cases.push_back({"program, percent 50", Model{}.set(plotSettings(50)), 1000});
  for (int32_t n : {100, 1000, 30000}) {
    for (int32_t genes : {24, 64}) {
      Model m;
      m.set(plotSettings(50));
      m.population = n;
      m.genes = genes;
      m.fitness = Fitness::Ones;
      m.crossover = Crossover::Uniform;
      m.mutation = 1;
      cases.push_back({"", m, n == 100 ? 300 : n == 1000 ? 30 : 1});
    }
  }
  std::printf("run on fresh seeds / as many generator steps, median and range of %d rounds\n",
              kRounds);
  for (const Case& c : cases) {
    ModelRunner runner;
    std::vector<float> means(size_t(c.model.generations));
    int64_t total = 0;
    for (int k = 0; k < 4; ++k) total += stepsOf(runner, c.model, seedOf(k * 7919), means);
    const int64_t steps = total / 4;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
      auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < c.runs; ++k) {
        runner.run(c.model, seedOf(nextSeed++), means.data());
        checksum += uint32_t(means.back() * 1e6f);
      }
      const double run = secondsSince(start);
      start = std::chrono::steady_clock::now();
      for (int k = 0; k < c.runs; ++k) {
        uint32_t x = seedOf(nextSeed++), sum = 0;
        for (int64_t s = 0; s < steps; ++s) {
          x = x * 214013u + 2531011u;
          sum += (x >> 16) & 0x7FFF;
        }
        checksum += sum;
      }
      ratios.push_back(run / secondsSince(start));
    }
    std::sort(ratios.begin(), ratios.end());
    if (c.name[0] != '\0') {
      std::printf("  %-32s", c.name);
    } else {
      std::printf("  ones, uniform, N %5d, L %2d     ", c.model.population, c.model.genes);
    }
    std::printf(" %10lld steps: %.2f (%.2f..%.2f)\n", static_cast<long long>(steps),
                ratios[kRounds / 2], ratios.front(), ratios.back());
  }
  std::printf("(checksum %u)\n", checksum & 1);
  return 0;
}

// Experiment objects: many at once on threads, each exactly what the program's procedures
// give for the same seed and parameters.
#include "sim/experiment_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "breeding_params.h"
#include "internal.h"
#include "sim/experiment.h"
#include "sim/population.h"
#include "sim/random.h"

namespace {

struct Outcome {
  float series[kGenerationCount];
  uint32_t state;
  Individual population[kPopulationSize];
  int16_t offspringGenes[kPopulationSize][kGeneCount];
};

bool sameOutcome(const Outcome& a, const Outcome& b) {
  return std::memcmp(a.series, b.series, sizeof a.series) == 0 && a.state == b.state &&
         std::memcmp(a.population, b.population, sizeof a.population) == 0 &&
         std::memcmp(a.offspringGenes, b.offspringGenes, sizeof a.offspringGenes) == 0;
}

Outcome fromProcedures(uint16_t seed, const Params& p) {
  Outcome o;
  SeedRandom(seed);
  RunExperiment(o.series, p.cut, p.mutation, p.sexual);
  o.state = RandomState();
  std::memcpy(o.population, Population, sizeof Population);
  for (int i = 0; i < kPopulationSize; ++i)
    std::memcpy(o.offspringGenes[i], Offspring[i].genes, sizeof o.offspringGenes[i]);
  return o;
}

void fromObject(Experiment& experiment, uint16_t seed, const Params& p, Outcome& o) {
  experiment.seed(seed);
  experiment.run(o.series, p.cut, p.mutation, p.sexual);
  o.state = experiment.randomState();
  std::memcpy(o.population, experiment.population(), sizeof o.population);
  for (int i = 0; i < kPopulationSize; ++i)
    std::memcpy(o.offspringGenes[i], experiment.offspring()[i].genes, sizeof o.offspringGenes[i]);
}

// Plot's settings, cut extremes, overrides of mutation and sex beyond both ends.
const Params kParams[] = {
    {3, 0, 0},   {13, 0, 50},  {22, 0, 99},  {0, 0, 100},      {99, 0, 50},
    {13, 1, 50}, {5, 50, 20},  {13, 100, 0}, {13, 120, 32767}, {7, -4, -4},
    {-9, 0, 50}, {120, 0, 50}, {0, 99, 1},   {50, 2, 50},
};
const uint16_t kSeeds[] = {0, 1, 4711, 40000, 65535};

TEST(Experiment, ObjectsOnThreadsGiveWhatTheProceduresGive) {
  struct Job {
    uint16_t seed;
    Params params;
    Outcome expected;
    Outcome got;
  };
  std::vector<Job> jobs;
  for (const Params& p : kParams)
    for (uint16_t seed : kSeeds) jobs.push_back({seed, p, fromProcedures(seed, p), {}});

  // Each thread runs its share of the jobs, one after another, on one object of its own,
  // while all threads run at once.
  constexpr unsigned kThreads = 6;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&jobs, t] {
      Experiment experiment;
      for (size_t j = t; j < jobs.size(); j += kThreads)
        fromObject(experiment, jobs[j].seed, jobs[j].params, jobs[j].got);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Job& job : jobs) {
    EXPECT_TRUE(sameOutcome(job.got, job.expected)) << job.params << ", seed " << job.seed;
  }
}

Outcome onPath(sim_internal::RunPath path, uint16_t seed, const Params& p) {
  Outcome o;
  Individual population[kPopulationSize], offspring[kPopulationSize];
  std::memset(population, 0x55, sizeof population);
  std::memset(offspring, 0x55, sizeof offspring);
  o.state = seed;
  EXPECT_EQ(sim_internal::runExperimentOn(path, o.state, population, offspring, o.series, p.cut,
                                          p.mutation, p.sexual),
            kGenerationCount);
  std::memcpy(o.population, population, sizeof population);
  for (int i = 0; i < kPopulationSize; ++i)
    std::memcpy(o.offspringGenes[i], offspring[i].genes, sizeof o.offspringGenes[i]);
  return o;
}

// The fast run with either instruction set leaves what the steps one by one leave. Every
// run meets a few hundred outputs near the rejection limits, so the children drawn one by
// one are covered along with the others.
TEST(Experiment, PortableAndWidePathsGiveTheStepwiseResult) {
  using sim_internal::RunPath;
  if (!sim_internal::widePathAvailable()) {
    std::printf("no AVX2 here: the wide path runs the portable code\n");
  }
  for (const Params& p : kParams) {
    for (uint16_t seed : kSeeds) {
      const Outcome expected = onPath(RunPath::Stepwise, seed, p);
      EXPECT_TRUE(sameOutcome(onPath(RunPath::Portable, seed, p), expected))
          << p << ", seed " << seed;
      EXPECT_TRUE(sameOutcome(onPath(RunPath::Wide, seed, p), expected)) << p << ", seed " << seed;
    }
  }
}

// Each percentage marks its own thresholds beside the states: every one Plot can run, and
// mutation percentages across their range, each from its own seed.
TEST(Experiment, EveryPercentageOnBothPathsGivesTheStepwiseResult) {
  using sim_internal::RunPath;
  for (int16_t percent = 0; percent < 100; ++percent) {
    const ExperimentSettings plot = plotSettings(percent);
    const int16_t mutation = int16_t((percent * 37) % 101);
    for (const Params& p : {Params{plot.selectionCut, plot.mutationPercent, plot.sexualPercent},
                            Params{int16_t(percent % 23), mutation, int16_t(99 - percent)}}) {
      const uint16_t seed = uint16_t(percent * 657 + p.mutation);
      const Outcome expected = onPath(RunPath::Stepwise, seed, p);
      EXPECT_TRUE(sameOutcome(onPath(RunPath::Portable, seed, p), expected))
          << p << ", seed " << seed;
      EXPECT_TRUE(sameOutcome(onPath(RunPath::Wide, seed, p), expected)) << p << ", seed " << seed;
    }
  }
}

// The ranking network of either width against a plain sort, on genomes an experiment may
// not meet: the extremes of 24 bits, long runs of equal values, every order.
TEST(Experiment, RankingNetworkOfEitherWidthSorts) {
  using sim_internal::RunPath;
  std::mt19937 random(20240611);
  const auto fill = [&](int kind, uint32_t(&genomes)[kPopulationSize]) {
    for (int i = 0; i < kPopulationSize; ++i) {
      switch (kind) {
        case 0: genomes[i] = random() & 0xFFFFFFu; break;
        case 1: genomes[i] = random() % 3; break;  // few values, many ties
        case 2: genomes[i] = uint32_t(kPopulationSize - i); break;
        case 3: genomes[i] = uint32_t(i); break;
        case 4: genomes[i] = 0xFFFFFFu; break;
        case 5: genomes[i] = random() % 2 ? 0xFFFFFFu : 0u; break;
        default: genomes[i] = 0xFFFFFFu - (random() % 8); break;
      }
    }
  };
  for (int round = 0; round < 700; ++round) {
    uint32_t genomes[kPopulationSize];
    fill(round % 7, genomes);
    std::vector<uint32_t> expected(std::begin(genomes), std::end(genomes));
    std::sort(expected.begin(), expected.end());
    for (const RunPath path : {RunPath::Portable, RunPath::Wide}) {
      uint32_t ranked[kPopulationSize];
      sim_internal::rankGenomesOn(path, genomes, ranked);
      EXPECT_EQ(std::vector<uint32_t>(std::begin(ranked), std::end(ranked)), expected)
          << "round " << round << (path == RunPath::Wide ? ", wide" : ", portable");
    }
  }
}

TEST(Experiment, PlotSettingsAreThoseStartExperimentUses) {
  struct Case {
    int16_t percent;
    ExperimentSettings settings;
  };
  const Case cases[] = {
      {0, {3, 0, 0}}, {4, {3, 0, 4}}, {5, {4, 0, 5}}, {54, {13, 0, 54}}, {99, {22, 0, 99}}};
  for (const Case& c : cases) {
    const ExperimentSettings s = plotSettings(c.percent);
    EXPECT_EQ(s.selectionCut, c.settings.selectionCut) << c.percent;
    EXPECT_EQ(s.mutationPercent, c.settings.mutationPercent) << c.percent;
    EXPECT_EQ(s.sexualPercent, c.settings.sexualPercent) << c.percent;
  }
  // The reference experiment of percentage 50 from seed 0, through the object.
  Experiment experiment;
  experiment.seed(0);
  float series[kGenerationCount];
  EXPECT_EQ(experiment.run(series, plotSettings(50)), kGenerationCount);
  EXPECT_EQ(series[1], 0.563683093f);
  EXPECT_EQ(series[69], 0.955313742f);
}

}  // namespace

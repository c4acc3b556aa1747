// Whole experiments: the reference series, determinism, and agreement with the single
// procedures run one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "breeding_params.h"
#include "sim/breeding.h"
#include "sim/experiment.h"
#include "sim/population.h"
#include "sim/random.h"
#include "tavrin/windows.h"

namespace {

// One run's means, held by value so that a result outlives the next run. Equality compares bytes,
// not numbers: 0.0f and -0.0f would count as different, which is what a bit-for-bit check needs.
struct Series {
  float values[kGenerationCount];
  bool operator==(const Series& other) const {
    return std::memcmp(values, other.values, sizeof values) == 0;
  }
};

// Reseeds before every run, so the result depends on the arguments and not on earlier tests. The
// run also leaves its mark on the globals, which later tests read through Population, Offspring
// and RandomState().
Series run(uint16_t seed, const Params& p) {
  Series series;
  SeedRandom(seed);
  EXPECT_EQ(RunExperiment(series.values, p.cut, p.mutation, p.sexual), kGenerationCount);
  return series;
}

TEST(RunExperiment, ReferenceValuesFromSeedZero) {
  struct Case {
    Params params;
    int generation;
    float value;
  };
  // Entry 0 is the same for four different parameter sets because it is the mean of the starting
  // population, which the seed alone decides.
  const Case cases[] = {
      {{13, 0, 50}, 0, 0.469106674f}, {{3, 0, 0}, 0, 0.469106674f},
      {{22, 0, 99}, 0, 0.469106674f}, {{0, 50, 150}, 0, 0.469106674f},
      {{13, 0, 50}, 1, 0.563683093f}, {{13, 0, 50}, 69, 0.955313742f},
      {{3, 0, 0}, 69, 0.829176188f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(0, c.params).values[c.generation], c.value)
        << c.params << ", generation " << c.generation;
  }
}

TEST(RunExperiment, SameSeedSameSeriesAndEntryZeroFromTheSeedAlone) {
  const Params params[] = {{3, 0, 0}, {13, 0, 50}, {22, 0, 99}, {10, 3, 100}};
  for (uint16_t seed : {uint16_t(1), uint16_t(999), uint16_t(65535)}) {
    const Series first = run(seed, params[0]);
    for (const Params& p : params) {
      const Series series = run(seed, p);
      EXPECT_EQ(series.values[0], first.values[0]) << p << ", seed " << seed;
      // Another experiment in between changes nothing.
      run(uint16_t(seed ^ 0x5555), {7, 1, 30});
      // The run in between used another seed (1 becomes 0x5554) and other parameters, so leftovers
      // in the globals would show up here.
      EXPECT_EQ(run(seed, p), series) << p << ", seed " << seed;
    }
  }
}

TEST(RunExperiment, SetsTheGenomeMaximumItself) {
  // A wrong value is planted first; a run that trusted it would miss the reference value below.
  GenomeMaximum = 3;
  EXPECT_EQ(run(0, {13, 0, 50}).values[69], 0.955313742f);
  EXPECT_EQ(GenomeMaximum, 16777216);
}

TEST(RunExperiment, EveryValueLiesInTheUnitInterval) {
  const Params params[] = {{3, 0, 0}, {22, 0, 99}, {99, 0, 0}, {0, 100, 100}, {50, 2, 50}};
  for (const Params& p : params) {
    for (uint16_t seed : {uint16_t(2), uint16_t(40000)}) {
      // The range-for keeps the whole temporary Series alive while its array member is walked.
      for (float v : run(seed, p).values) {
        EXPECT_GE(v, 0.0f) << p;
        EXPECT_LT(v, 1.0f) << p;
      }
    }
  }
}

TEST(RunExperiment, WithoutSexOrMutationNoMeanPassesTheBestStartingIndividual) {
  for (uint16_t seed : {uint16_t(0), uint16_t(123), uint16_t(54321)}) {
    SeedRandom(seed);
    InitPopulation();
    EvaluateFitness();
    float best = 0;
    for (const Individual& individual : Population) best = std::max(best, individual.fitness);
    // Without mutation or a second parent a child only copies a parent's genes, so no genome
    // better than the starting best can arise. The bound is inclusive because copies of the best
    // may take over the whole population.
    for (float v : run(seed, {3, 0, 0}).values) EXPECT_LE(v, best) << "seed " << seed;
  }
}

// RunExperiment must leave everything exactly as the procedures it is made of, run in
// their order, would: series, genes, fitness fields, offspring and generator state.
TEST(RunExperiment, AgreesWithTheSingleProceduresBitForBit) {
  const Params params[] = {
      {3, 0, 0},   {13, 0, 50}, {22, 0, 99},  {0, 0, 100},       {99, 0, 50},
      {0, 0, 0},   {13, 1, 50}, {5, 50, 20},  {13, 100, 0},      {13, 120, 32767},
      {7, -4, -4}, {-9, 0, 50}, {120, 0, 50}, {13, -32768, 100},
  };
  for (const Params& p : params) {
    for (uint16_t seed : {uint16_t(0), uint16_t(4711), uint16_t(65535)}) {
      Series expected;
      SeedRandom(seed);
      // The stepwise run has to set this by hand, whereas RunExperiment does it itself.
      GenomeMaximum = 16777216;
      InitPopulation();
      for (float& value : expected.values) {
        EvaluateFitness();
        RankPopulation();
        // Breeding comes before the mean is read, yet the mean is still that of the parents: entry
        // 0 does not vary with these parameters.
        BreedNextGeneration(p.cut, p.mutation, p.sexual);
        value = MeanFitness();
      }
      // Everything expected is saved here, since the run below reseeds the generator and
      // overwrites both arrays.
      const uint32_t expectedState = RandomState();
      Individual expectedPopulation[kPopulationSize];
      Individual expectedOffspring[kPopulationSize];
      std::memcpy(expectedPopulation, Population, sizeof Population);
      std::memcpy(expectedOffspring, Offspring, sizeof Offspring);

      // Without this filler, anything RunExperiment failed to write would still hold the stepwise
      // result and pass.
      std::memset(Population, 0x55, sizeof Population);
      std::memset(Offspring, 0x55, sizeof Offspring);
      const Series series = run(seed, p);
      EXPECT_EQ(series, expected) << p << ", seed " << seed;
      EXPECT_EQ(RandomState(), expectedState) << p << ", seed " << seed;
      EXPECT_EQ(std::memcmp(Population, expectedPopulation, sizeof Population), 0)
          << p << ", seed " << seed;
      for (int i = 0; i < kPopulationSize; ++i) {
        // Only the genes of an offspring are compared, not its remaining bytes.
        ASSERT_EQ(
            std::memcmp(Offspring[i].genes, expectedOffspring[i].genes, sizeof Offspring[i].genes),
            0)
            << p << ", seed " << seed << ": offspring " << i;
      }
    }
  }
}

TEST(StartExperiment, SeedsFromTheLowSixteenBitsOfTheTickCount) {
  for (int16_t percent :
       {int16_t(0), int16_t(4), int16_t(5), int16_t(50), int16_t(54), int16_t(95), int16_t(99)}) {
    // The tick StartExperiment reads lies between these two readings, so one of the candidates
    // must reproduce its series.
    const DWORD before = GetTickCount();
    StartExperiment(percent);
    const DWORD after = GetTickCount();
    Series started;
    std::memcpy(started.values, MeanFitnessSeries, sizeof started.values);

    bool found = false;
    for (DWORD tick = before; tick <= after && !found; ++tick) {
      // The cut grows by one for every five percent, in integer division: 4 gives 3, 5 gives 4, 54
      // gives 13 and 99 gives 22.
      found = run(LOWORD(tick), {int16_t(3 + percent / 5), 0, percent}) == started;
    }
    EXPECT_TRUE(found) << "percent " << percent << ": no tick between " << before << " and "
                       << after << " seeds this series";
  }
}

}  // namespace

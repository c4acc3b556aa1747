// Breeding: where each child's genes come from, the order and number of draws, and what
// breeding leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "breeding_params.h"
#include "sim/breeding.h"
#include "sim/population.h"
#include "sim/random.h"

namespace {

// A ranked population in which every half gene string is unique to its record (it spells
// the record's index, then a pattern of it), so that each half of a child names its parent.
std::vector<Individual> rankedPopulation() {
  for (int i = 0; i < kPopulationSize; ++i) {
    for (int j = 0; j < 12; ++j) {
      Population[i].genes[j] = int16_t((i >> (j % 7)) & 1);
      Population[i].genes[12 + j] = int16_t(((i * 3 + 1) >> (j % 8)) & 1);
    }
    Population[i].fitness = float(i) / 128.0f;  // already ascending
  }
  RankPopulation();
  return {Population, Population + kPopulationSize};
}

// Index of the record in `ranked` whose genes [from, to) equal those of `child`, or -1.
int sourceOf(const int16_t* child, const std::vector<Individual>& ranked, int from, int to) {
  for (int p = 0; p < kPopulationSize; ++p) {
    if (std::equal(child + from, child + to, ranked[size_t(p)].genes + from)) return p;
  }
  return -1;
}

TEST(BreedNextGeneration, WithoutMutationEveryHalfComesFromAnEligibleParent) {
  const Params cases[] = {
      {3, 0, 0}, {3, 0, 50}, {22, 0, 99}, {13, 0, 50}, {0, 0, 100}, {99, 0, 50}, {50, 0, 200},
  };
  for (const Params& p : cases) {
    const std::vector<Individual> ranked = rankedPopulation();
    SeedRandom(uint16_t(p.cut * 100 + p.sexual));
    BreedNextGeneration(p.cut, p.mutation, p.sexual);
    int twoParents = 0;
    for (int i = 0; i < kPopulationSize; ++i) {
      const int16_t* genes = Population[i].genes;
      const int first = sourceOf(genes, ranked, 0, 12);
      const int second = sourceOf(genes, ranked, 12, 24);
      ASSERT_GE(first, p.cut) << p << ": child " << i;
      ASSERT_GE(second, p.cut) << p << ": child " << i;
      if (first != second) ++twoParents;
      EXPECT_EQ(std::memcmp(Offspring[i].genes, genes, sizeof Offspring[i].genes), 0);
      // Fitness fields are those of the ranked parents' generation, untouched.
      EXPECT_EQ(Population[i].fitness, ranked[size_t(i)].fitness) << p;
    }
    if (p.sexual <= 0 || p.cut == 99) {
      EXPECT_EQ(twoParents, 0) << p << ": a copy of one parent is expected";
    } else {
      EXPECT_GT(twoParents, 0) << p;
    }
  }
}

TEST(BreedNextGeneration, MutationOfHundredFlipsEveryGene) {
  const std::vector<Individual> ranked = rankedPopulation();
  SeedRandom(77);
  BreedNextGeneration(10, 100, 0);
  for (int i = 0; i < kPopulationSize; ++i) {
    int16_t flipped[kGeneCount];
    for (int j = 0; j < kGeneCount; ++j) flipped[j] = int16_t(1 - Population[i].genes[j]);
    const int parent = sourceOf(flipped, ranked, 0, kGeneCount);
    EXPECT_GE(parent, 10) << "child " << i << " is no flipped copy of an eligible parent";
  }
}

TEST(BreedNextGeneration, ACutOutsideTheTableIsTakenAsTheNearestValidCut) {
  // Cut 150 leaves only the fittest record as a parent; a negative cut bars nobody.
  const std::vector<Individual> ranked = rankedPopulation();
  SeedRandom(3);
  BreedNextGeneration(150, 0, 50);
  for (int i = 0; i < kPopulationSize; ++i) {
    EXPECT_EQ(sourceOf(Population[i].genes, ranked, 0, kGeneCount), 99) << "child " << i;
  }

  rankedPopulation();
  SeedRandom(3);
  BreedNextGeneration(-20, 0, 50);
  std::vector<Individual> negative(Population, Population + kPopulationSize);
  rankedPopulation();
  SeedRandom(3);
  BreedNextGeneration(0, 0, 50);
  for (int i = 0; i < kPopulationSize; ++i) {
    EXPECT_EQ(std::memcmp(&negative[size_t(i)], &Population[i], sizeof(Individual)), 0) << i;
  }
}

// The draws as breeding must make them, child by child: the mode (unless always sexual),
// the first parent, the second parent of a sexual child, then 24 mutation draws.
std::vector<Individual> expectedChildren(const std::vector<Individual>& ranked, const Params& p) {
  std::vector<Individual> children(kPopulationSize);
  const int16_t bound = int16_t(100 - p.cut);
  for (Individual& child : children) {
    const bool sexual = p.sexual >= 100 || DrawBelow(100) < p.sexual;
    const int p1 = p.cut + DrawBelow(bound);
    const int p2 = sexual ? p.cut + DrawBelow(bound) : p1;
    for (int j = 0; j < kGeneCount; ++j) {
      child.genes[j] = ranked[size_t(j < 12 ? p1 : p2)].genes[j];
    }
    for (int16_t& gene : child.genes) {
      if (DrawBelow(100) < p.mutation) gene = int16_t(1 - gene);
    }
  }
  return children;
}

TEST(BreedNextGeneration, MakesItsDrawsInOrderAndNoOthers) {
  const Params cases[] = {
      {3, 0, 0},    {13, 0, 50},        {22, 0, 99},          {0, 0, 100},
      {99, 0, 50},  {13, 5, 50},        {13, 100, 0},         {8, -7, -30},
      {8, 30, 101}, {13, 32767, 32767}, {13, -32768, -32768},
  };
  for (const Params& p : cases) {
    for (uint16_t seed : {uint16_t(0), uint16_t(31337)}) {
      const std::vector<Individual> ranked = rankedPopulation();
      SeedRandom(seed);
      BreedNextGeneration(p.cut, p.mutation, p.sexual);
      const uint32_t after = RandomState();

      SeedRandom(seed);
      const std::vector<Individual> expected = expectedChildren(ranked, p);
      EXPECT_EQ(RandomState(), after) << p << ", seed " << seed << ": other draws were made";
      for (int i = 0; i < kPopulationSize; ++i) {
        ASSERT_EQ(
            std::memcmp(Population[i].genes, expected[size_t(i)].genes, sizeof Population[i].genes),
            0)
            << p << ", seed " << seed << ": child " << i;
      }
    }
  }
}

}  // namespace

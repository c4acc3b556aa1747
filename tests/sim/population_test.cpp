// Filling, valuing, ranking and averaging the population.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "sim/population.h"
#include "sim/random.h"

namespace {

// Only the genes are written; the record keeps its old fitness, so a test that needs one sets it
// afterwards or calls EvaluateFitness.
void setGenes(int16_t i, const std::function<int16_t(int)>& gene) {
  for (int j = 0; j < kGeneCount; ++j) Population[i].genes[j] = gene(j);
}

// The expected draws are taken first from the same seed, then InitPopulation must reproduce them
// in order: gene j of individual i is draw i * 24 + j, so gene 3 of individual 2 is draw 51.
TEST(InitPopulation, TakesTwoFourHundredCoinDrawsIndividualByIndividual) {
  SeedRandom(4242);
  std::vector<int16_t> draws(kPopulationSize * kGeneCount);
  for (int16_t& d : draws) d = DrawBelow(2);
  // Equal end states show that InitPopulation takes as many generator steps as the 2400 draws did,
  // redrawn outputs included. Comparing the genes alone would miss an extra draw at the end.
  const uint32_t after = RandomState();

  // A marker that must still be there after the fill: InitPopulation sets genes and leaves the
  // fitness to a later step.
  for (Individual& individual : Population) individual.fitness = -3.0f;
  SeedRandom(4242);
  InitPopulation();
  EXPECT_EQ(RandomState(), after);
  for (int i = 0; i < kPopulationSize; ++i) {
    for (int j = 0; j < kGeneCount; ++j) {
      ASSERT_EQ(Population[i].genes[j], draws[size_t(i * kGeneCount + j)]) << i << "," << j;
    }
    EXPECT_EQ(Population[i].fitness, -3.0f) << "fitness of " << i << " was touched";
  }
}

// Gene j weighs 2^j and counts only when it is exactly 1; a 2 or a -1 adds nothing. With gene 3 at
// 1 and the rest at -1 the value is 8, and the fitness is that value over 2^24.
TEST(GenomeValue, ReadsGenesAsBitsAndCountsOnlyOnes) {
  struct Case {
    const char* what;
    std::function<int16_t(int)> gene;
    int32_t value;
    float fitness;
  };
  const Case cases[] = {
      {"all 0", [](int) { return int16_t(0); }, 0, 0.0f},
      {"all 1", [](int) { return int16_t(1); }, 16777215, 16777215.0f / 16777216.0f},
      {"only gene 23", [](int j) { return int16_t(j == 23); }, 8388608, 0.5f},
      {"only gene 0", [](int j) { return int16_t(j == 0); }, 1, 1.0f / 16777216.0f},
      {"gene 5 holds 2", [](int j) { return int16_t(j == 5 ? 2 : 0); }, 0, 0.0f},
      {"all -1 but gene 3", [](int j) { return int16_t(j == 3 ? 1 : -1); }, 8, 8.0f / 16777216.0f},
      {"odd genes", [](int j) { return int16_t(j % 2); }, 0xAAAAAA, 0xAAAAAA / 16777216.0f},
  };
  for (const Case& c : cases) {
    // Only record 7 is set and checked, though EvaluateFitness takes no index; the other records
    // hold whatever was there before.
    setGenes(7, c.gene);
    EXPECT_EQ(GenomeValue(7), c.value) << c.what;
    EvaluateFitness();
    EXPECT_EQ(Population[7].fitness, c.fitness) << c.what;
  }
  // 2^24 - 1 fits a float's 24-bit significand exactly, so even the largest fitness does not round
  // up to 1.
  EXPECT_LT(16777215.0f / 16777216.0f, 1.0f);
}

TEST(GenomeValue, AnIndexOutsideTheTableIsZero) {
  // With every gene at 1, a record of the table has a nonzero value, so a zero below comes from
  // the index check and not from empty genes.
  for (Individual& individual : Population) std::fill_n(individual.genes, kGeneCount, int16_t(1));
  for (int16_t i : {int16_t(-1), int16_t(100), int16_t(-32768), int16_t(32767)}) {
    EXPECT_EQ(GenomeValue(i), 0) << i;
  }
  // The last valid index still gives the full 2^24 - 1, which pins the bound between 99 and 100.
  EXPECT_EQ(GenomeValue(99), 16777215);
}

// Genes tag each record with its index before ranking, so that moves can be traced.
void fillTagged(const std::vector<float>& fitness) {
  for (int16_t i = 0; i < kPopulationSize; ++i) {
    setGenes(i, [i](int j) { return int16_t((i >> (j % 8)) & 1); });
    // This must follow setGenes, which writes gene 23 too. That gene would otherwise hold bit 7 of
    // the index, 0 for every index below 100, and could not identify the record.
    Population[i].genes[23] = i;
    Population[i].fitness = fitness[size_t(i)];
  }
}

TEST(RankPopulation, SortsAscendingAndKeepsTiesInOrder) {
  struct Case {
    const char* what;
    std::function<float(int)> fitness;
  };
  const Case cases[] = {
      {"all equal", [](int) { return 0.25f; }},
      {"descending", [](int i) { return float(99 - i) / 128.0f; }},
      {"ascending", [](int i) { return float(i) / 128.0f; }},
      {"few values, many ties", [](int i) { return float((i * 37) % 5) / 8.0f; }},
      {"ties and zeros", [](int i) { return i % 3 == 0 ? 0.0f : float(100 - i % 7) / 256.0f; }},
  };
  for (const Case& c : cases) {
    std::vector<float> fitness(kPopulationSize);
    for (int i = 0; i < kPopulationSize; ++i) fitness[size_t(i)] = c.fitness(i);
    fillTagged(fitness);
    // The copy is taken before RankPopulation, which reorders the table in place.
    std::vector<Individual> expected(Population, Population + kPopulationSize);
    // A stable sort is a sound reference here because these cases hold no NaN, so < orders them
    // consistently; records of equal fitness keep their index order.
    std::stable_sort(
        expected.begin(), expected.end(),
        [](const Individual& a, const Individual& b) { return a.fitness < b.fitness; });

    RankPopulation();
    for (int i = 0; i < kPopulationSize; ++i) {
      // Whole records move: the tag in gene 23 and the other genes go with the fitness.
      ASSERT_EQ(std::memcmp(&Population[i], &expected[size_t(i)], sizeof(Individual)), 0)
          << c.what << ": index " << i << " holds record " << Population[i].genes[23]
          << ", expected " << expected[size_t(i)].genes[23];
      if (i > 0) {
        ASSERT_LE(Population[i - 1].fitness, Population[i].fitness) << c.what;
      }
    }
  }
}

// The ranking as the program describes it: insertion, moving whole records, comparing with >.
void rankByInsertion(std::vector<Individual>& records) {
  for (size_t i = 1; i < records.size(); ++i) {
    // A copy, since the first shift overwrites records[i].
    const Individual record = records[i];
    size_t j = i;
    // The strict > stops at an equal record, which keeps ties in order, and at a NaN on either
    // side. So 5, NaN, 1 stays as it is: the 1 never gets past the NaN to be compared with the 5.
    while (j > 0 && records[j - 1].fitness > record.fitness) {
      records[j] = records[j - 1];
      --j;
    }
    records[j] = record;
  }
}

TEST(RankPopulation, OddValuesEndWhereInsertionPutsThem) {
  // NaN compares false with everything; -0 and +0 compare equal; none of these arise in an
  // experiment, but the ranking must still be the insertion sort's.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<float(int)> fitness;
  };
  // In the last case the NaN stays at index 0 and the other records are sorted behind it, 1 up to
  // 99.
  const Case cases[] = {
      {"signed zeros", [](int i) { return i % 2 ? -0.0f : 0.0f; }},
      {"negatives and infinities",
       [=](int i) { return i % 4 == 0   ? -inf
                           : i % 4 == 1 ? inf
                                        : float(50 - i) / 8; }},
      {"one NaN", [=](int i) { return i == 60 ? nan : float((i * 7) % 10); }},
      {"many NaN", [=](int i) { return i % 3 == 0 ? nan : float((i * 11) % 13) - 6.0f; }},
      {"NaN first", [=](int i) { return i == 0 ? nan : float(100 - i); }},
  };
  for (const Case& c : cases) {
    std::vector<float> fitness(kPopulationSize);
    for (int i = 0; i < kPopulationSize; ++i) fitness[size_t(i)] = c.fitness(i);
    fillTagged(fitness);
    std::vector<Individual> expected(Population, Population + kPopulationSize);
    rankByInsertion(expected);
    RankPopulation();
    for (int i = 0; i < kPopulationSize; ++i) {
      // Comparing bytes tells -0 from +0 and lets a NaN match itself, neither of which == on the
      // fitness would do.
      ASSERT_EQ(std::memcmp(&Population[i], &expected[size_t(i)], sizeof(Individual)), 0)
          << c.what << ": index " << i << " holds record " << Population[i].genes[23]
          << ", expected " << expected[size_t(i)].genes[23];
    }
  }
}

TEST(MeanFitness, SumTimesSinglePrecisionHundredthRoundedOnce) {
  struct Case {
    const char* what;
    std::function<float(int)> fitness;
    float mean;
  };
  const float largest = 16777215.0f / 16777216.0f;
  // The single rounding matters even in plain cases: for all 0.5 the sum is 50, and 50 * 0.01f is
  // about 0.49999999, which rounds to 0.5.
  const Case cases[] = {
      {"all 0", [](int) { return 0.0f; }, 0.0f},
      {"all 0.5", [](int) { return 0.5f; }, 0.5f},
      {"all the largest fitness", [=](int) { return largest; }, largest},
      // Sum 10: the exact product 10 * 0.01f lies halfway between two floats, and the tie
      // goes to the even one, 13421772 * 2^-27 = 0.099999994.
      {"twenty 0.5, eighty 0", [](int i) { return i < 20 ? 0.5f : 0.0f; },
       std::ldexp(13421772.0f, -27)},
      {"one smallest fitness", [](int i) { return i == 42 ? 1.0f / 16777216.0f : 0.0f; },
       float(0.01f * 0x1p-24L)},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kPopulationSize; ++i) Population[i].fitness = c.fitness(i);
    EXPECT_EQ(MeanFitness(), c.mean) << c.what;
  }
}

// The same twenty halves as above: 10 / 100 rounds to 13421773 * 2^-27, one float step above the
// product's 13421772 * 2^-27, so replacing the multiplication by a division would change results.
TEST(MeanFitness, TieCaseIsNotTheQuotientByHundred) {
  for (int i = 0; i < kPopulationSize; ++i) Population[i].fitness = i < 20 ? 0.5f : 0.0f;
  const float mean = MeanFitness();
  EXPECT_EQ(mean, 0.099999994f);
  EXPECT_NE(mean, 10.0f / 100.0f);  // 0.100000001
  EXPECT_NE(mean, 0.1f);
}

TEST(MeanFitness, AccumulatesBeyondDoublePrecision) {
  // 0.15625 * 0.01f is exactly halfway between two floats (13421772.5 * 2^-33); the 2^-62
  // beside it survives only in a 64-bit significand and lifts the product off the tie, so
  // it rounds up. A double accumulator would drop it and round the tie down to even.
  for (Individual& individual : Population) individual.fitness = 0.0f;
  Population[0].fitness = 0.15625f;
  // Doubles near 0.15625 are 2^-55 apart, so adding 2^-62 would leave such a sum unchanged; with a
  // 64-bit significand the spacing is 2^-66 and the term is kept.
  Population[1].fitness = std::ldexp(1.0f, -62);
  EXPECT_EQ(MeanFitness(), std::ldexp(13421773.0f, -33));
}

}  // namespace

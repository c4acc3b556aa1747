// The general model against a plain implementation of its definitions, its program-shaped
// runs against today's Experiment and RunExperiment, and the checks of a model's options.
#include "sim/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "model.h"
#include "model_reference.h"
#include "sim/experiment.h"
#include "sim/experiment_object.h"
#include "sim/random.h"

// Found by argument-dependent lookup: Model is in the global namespace.
std::ostream& operator<<(std::ostream& out, const Model& m) {
  return out << "population " << m.population << ", genes " << m.genes << ", generations "
             << m.generations << ", fitness " << (m.fitness == Fitness::Value ? "value" : "ones")
             << ", crossover " << (m.crossover == Crossover::Half ? "half" : "uniform") << ", cut "
             << m.cut << ", mutation " << m.mutation << ", sexual " << m.sexual;
}

namespace {

using model_internal::ModelPath;

struct EngineRun {
  std::vector<float> means;
  uint32_t state;
};

EngineRun onPath(ModelPath path, ModelRunner::Tables& tables, const Model& m, uint16_t seed) {
  model_internal::prepareTables(tables, m);
  EngineRun run;
  // One more entry than the run writes, which must stay as it is.
  run.means.assign(size_t(m.generations) + 1, -1.0f);
  run.state = model_internal::runModelOn(path, tables, m, seed, run.means.data());
  EXPECT_EQ(run.means.back(), -1.0f) << m;
  run.means.pop_back();
  return run;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The first generation whose means differ, for the failure message.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  size_t g = 0;
  while (g < a.size() && g < b.size() && std::memcmp(&a[g], &b[g], sizeof(float)) == 0) ++g;
  return g;
}

Model model(int32_t n, int32_t genes, int32_t generations, Fitness fitness, Crossover crossover,
            int32_t cut, int32_t mutation, int32_t sexual) {
  return {n, genes, generations, fitness, crossover, cut, mutation, sexual};
}

constexpr Fitness kValue = Fitness::Value, kOnes = Fitness::Ones;
constexpr Crossover kHalf = Crossover::Half, kUniform = Crossover::Uniform;

// Every option varied: populations from 2 to the largest, genome lengths about 24 and the
// ends, one generation and long runs, both fitnesses and crossovers, shares at and beyond 0
// and 100, cuts at both ends. Large parent bounds reject up to one output in eleven and long
// genomes meet the rare rejections of a draw below 2, so the draws made one by one are
// covered along with the others.
const Model kModels[] = {
    model(100, 24, 70, kValue, kHalf, 13, 0, 50),  // the program's shape
    model(100, 24, 70, kValue, kUniform, 13, 1, 50),
    model(100, 24, 70, kOnes, kHalf, 13, 1, 50),
    model(100, 24, 69, kValue, kHalf, 3, 0, 0),
    model(100, 24, 71, kValue, kHalf, 22, 0, 99),
    model(100, 23, 70, kValue, kHalf, 13, 0, 50),
    model(2, 1, 200, kValue, kHalf, 0, 50, 50),
    model(2, 1, 200, kOnes, kUniform, 1, 50, 50),
    model(3, 64, 300, kValue, kUniform, 2, 1, 100),
    model(7, 23, 2000, kOnes, kUniform, 3, 2, 60),
    model(7, 25, 2000, kValue, kHalf, 6, 3, 40),
    model(2, 3, 100000, kOnes, kUniform, 0, 10, 50),
    model(5, 64, 20000, kValue, kHalf, 2, 1, 70),
    model(100, 1, 70, kOnes, kHalf, 99, 0, 50),
    model(100, 23, 70, kOnes, kUniform, 0, 100, 50),
    model(100, 25, 70, kValue, kUniform, 50, 99, 99),
    model(100, 64, 70, kValue, kHalf, 13, -3, 1),
    model(100, 64, 70, kOnes, kUniform, 13, 1, 50),
    model(100, 63, 70, kValue, kUniform, 13, 120, -20),
    model(101, 24, 70, kValue, kHalf, 100, 32767, 32767),
    model(128, 32, 40, kOnes, kHalf, 5, -32768, -32768),
    model(128, 33, 40, kValue, kUniform, 5, 5, 0),
    model(1000, 24, 20, kOnes, kUniform, 13, 1, 50),
    model(1000, 64, 10, kValue, kUniform, 0, 1, 100),
    model(1000, 8, 10, kValue, kHalf, 999, 1, 50),
    model(4095, 16, 5, kValue, kUniform, 1, 10, 70),
    model(30000, 24, 3, kOnes, kUniform, 13, 1, 50),
    model(30000, 64, 3, kValue, kUniform, 0, 1, 50),
    model(32767, 40, 2, kOnes, kHalf, 0, 0, 100),
    model(32767, 64, 2, kValue, kUniform, 32766, 7, 50),
    model(5000, 12, 1, kValue, kHalf, 0, 0, 0),
    model(2, 64, 1, kOnes, kUniform, 0, 100, 100),
};
const uint16_t kSeeds[] = {0, 4711, 65535};

TEST(Model, TableOfModelsOnEveryPathGivesTheReferenceRun) {
  if (!model_internal::wideModelPathAvailable()) {
    std::printf("no AVX2 here: the wide path runs the portable code\n");
  }
  ModelRunner::Tables tables;
  for (const Model& m : kModels) {
    ASSERT_EQ(m.validate(), "") << m;
    for (uint16_t seed : kSeeds) {
      const reference::Run expected = reference::run(m, seed);
      for (ModelPath path : {ModelPath::Best, ModelPath::Portable, ModelPath::Wide}) {
        const EngineRun got = onPath(path, tables, m, seed);
        EXPECT_TRUE(sameBits(got.means, expected.means))
            << m << ", seed " << seed << ", path " << int(path) << ": generation "
            << firstDifference(got.means, expected.means) << " differs";
        EXPECT_EQ(got.state, expected.state) << m << ", seed " << seed << ", path " << int(path);
      }
    }
  }
}

// One runner for many models in turn, larger and smaller: what a run leaves in the tables
// never reaches the next.
// The cost model's draws against the reference's count of them: exact where the share of
// children with two parents is certain (sexual 0 or less, 100 or more), and otherwise with
// the count of such children the run had in place of its expectation p N G.
TEST(Model, ExpectedDrawsCountTheReferencesDraws) {
  for (const Model& m : kModels) {
    if (double(m.population) * m.genes * m.generations > 2e7) continue;  // the reference is slow
    const reference::Run r = reference::run(m, 4711);
    const double children = double(m.population) * m.generations;
    const double p = double(std::clamp(m.sexual, 0, 100)) / 100;
    const double perSexual = 1 + (m.crossover == Crossover::Uniform ? m.genes : 0);
    const double counted = expectedDraws(m) + (double(r.sexualChildren) - p * children) * perSexual;
    const std::string what = "N " + std::to_string(m.population) + ", L " +
                             std::to_string(m.genes) + ", G " + std::to_string(m.generations) +
                             ", sexual " + std::to_string(m.sexual);
    // p is no binary fraction: the expectation is exact only to its rounding.
    EXPECT_NEAR(double(r.draws), counted, 1e-9 * counted) << what;
    if (m.sexual <= 0 || m.sexual >= 100) {
      EXPECT_EQ(double(r.draws), expectedDraws(m)) << what;
    }
  }
}

TEST(Model, RunnerReusedAcrossModelsGivesTheReferenceRuns) {
  ModelRunner runner;
  const Model sequence[] = {
      model(1000, 64, 5, kValue, kUniform, 10, 1, 50), model(5, 3, 50, kOnes, kHalf, 1, 10, 50),
      model(100, 24, 70, kValue, kHalf, 13, 0, 50), model(300, 64, 8, kOnes, kUniform, 0, 1, 50),
      model(2, 1, 30, kValue, kUniform, 0, 50, 50)};
  for (const Model& m : sequence) {
    const reference::Run expected = reference::run(m, 321);
    std::vector<float> means(size_t(m.generations));
    runner.run(m, 321, means.data());
    EXPECT_TRUE(sameBits(means, expected.means)) << m;
    EXPECT_EQ(runner.randomState(), expected.state) << m;
  }
}

// The program's shape gives today's experiment on every path, for every percentage Plot
// runs and mutation and sexual shares across their range, each from many seeds.
TEST(Model, ProgramShapeGivesTodaysExperimentForEveryPercentage) {
  ModelRunner::Tables tables;
  Experiment experiment;
  float series[kGenerationCount];
  for (int16_t percent = 0; percent < 100; ++percent) {
    for (const ExperimentSettings& settings :
         {plotSettings(percent),
          ExperimentSettings{int16_t(percent % 37), int16_t((percent * 37) % 103),
                             int16_t(101 - percent)}}) {
      const Model m = Model{}.set(settings);
      ASSERT_TRUE(m.programShape());
      for (int k = 0; k < 12; ++k) {
        const auto seed = uint16_t(percent * 613 + k * 5471);
        experiment.seed(seed);
        experiment.run(series, settings);
        const std::vector<float> today(series, series + kGenerationCount);
        for (ModelPath path : {ModelPath::Best, ModelPath::Portable, ModelPath::Wide}) {
          const EngineRun got = onPath(path, tables, m, seed);
          EXPECT_TRUE(sameBits(got.means, today))
              << m << ", seed " << seed << ", path " << int(path) << ": generation "
              << firstDifference(got.means, today) << " differs";
          EXPECT_EQ(got.state, experiment.randomState()) << m << ", seed " << seed;
        }
      }
    }
  }
}

// The reference itself reads the definitions as the program runs: its program-shaped runs
// are the procedures' RunExperiment, means and generator state alike.
TEST(Model, ReferenceOfTheProgramShapeIsRunExperiment) {
  for (const int16_t percent : {int16_t(0), int16_t(1), int16_t(37), int16_t(50), int16_t(99)}) {
    for (uint16_t seed : {uint16_t(0), uint16_t(999), uint16_t(65535)}) {
      const ExperimentSettings s = plotSettings(percent);
      SeedRandom(seed);
      RunExperiment(MeanFitnessSeries, s.selectionCut, s.mutationPercent, s.sexualPercent);
      const reference::Run expected = reference::run(Model{}.set(s), seed);
      EXPECT_TRUE(
          sameBits(expected.means,
                   std::vector<float>(MeanFitnessSeries, MeanFitnessSeries + kGenerationCount)))
          << "percent " << percent << ", seed " << seed;
      EXPECT_EQ(expected.state, RandomState()) << "percent " << percent << ", seed " << seed;
    }
  }
}

// The mean is rounded once from the exact sum: among the cases, sums of 64-bit values past
// 2^64, one that a sum carried in double precision rounds the other way (a 1 at bit 0 below
// a midpoint at bit 40), and two where dividing by N instead of multiplying by the
// single-precision 1/N gives another value.
TEST(Model, MeanIsTheExactSumTimesTheSinglePrecisionReciprocalRoundedOnce) {
  struct Case {
    Fitness fitness;
    int32_t population, genes;
    unsigned __int128 numerator;
  };
  const unsigned __int128 all64 = UINT64_MAX;  // every gene of 64 set
  const Case cases[] = {
      {kValue, 100, 24, 100 * ((uint64_t(1) << 24) - 1)},
      {kValue, 100, 24, 1},
      {kValue, 3, 64, 3 * all64},
      {kValue, 32767, 64, 32767 * all64 - 12345},
      {kValue, 7, 64, (unsigned __int128)(1) << 65 | 1},
      {kValue, 2, 1, 1},
      {kValue, 4, 64, ((unsigned __int128)((1 << 24) + 1) << 40) + 1},
      {kValue, 1000, 64, (unsigned __int128)(785) << 64 | 14061585512234290807ull},
      {kOnes, 1000, 64, 42703},
      {kOnes, 3, 24, 71},
      {kOnes, 100, 23, 1234},
      {kOnes, 32767, 64, 32767ull * 64 - 1},
      {kOnes, 7, 1, 3},
      {kOnes, 10, 3, 1},
  };
  for (const Case& c : cases) {
    Model m;
    m.fitness = c.fitness;
    m.population = c.population;
    m.genes = c.genes;
    const reference::Rounded reciprocal = reference::roundRational(1, unsigned(c.population), 0);
    ASSERT_EQ(reciprocal.value(), 1.0f / float(c.population));
    const float expected =
        c.fitness == kValue
            ? reference::roundRational(c.numerator * reciprocal.q, 1, reciprocal.exponent - c.genes)
                  .value()
            : reference::roundRational(c.numerator * reciprocal.q, unsigned(c.genes),
                                       reciprocal.exponent)
                  .value();
    EXPECT_EQ(model_internal::meanOf(c.numerator, m), expected)
        << "population " << c.population << ", genes " << c.genes;
  }
  EXPECT_EQ(model_internal::meanOf(0, Model{}), 0.0f);
}

TEST(Model, ValidationNamesTheOptionAtFault) {
  struct Case {
    Model model;
    std::optional<int32_t> percent;
    const char* error;
  };
  const Model d;
  auto with = [&d](auto change) {
    Model m = d;
    change(m);
    return m;
  };
  const Case cases[] = {
      {d, {}, ""},
      {with([](Model& m) { m.population = 2, m.cut = 1; }), {}, ""},
      {with([](Model& m) { m.population = 32767, m.cut = 32766; }), {}, ""},
      {with([](Model& m) { m.genes = 1; }), {}, ""},
      {with([](Model& m) { m.genes = 64; }), {}, ""},
      {with([](Model& m) { m.generations = 1; }), {}, ""},
      {with([](Model& m) { m.generations = 100000; }), {}, ""},
      {with([](Model& m) { m.mutation = -32768, m.sexual = 32767; }), {}, ""},
      {with([](Model& m) { m.population = 1; }),
       {},
       "--population must lie between 2 and 32767, not 1"},
      {with([](Model& m) { m.population = 32768; }),
       {},
       "--population must lie between 2 and 32767, not 32768"},
      {with([](Model& m) { m.genes = 0; }), {}, "--genes must lie between 1 and 64, not 0"},
      {with([](Model& m) { m.genes = 65; }), {}, "--genes must lie between 1 and 64, not 65"},
      {with([](Model& m) { m.generations = 0; }),
       {},
       "--generations must lie between 1 and 100000, not 0"},
      {with([](Model& m) { m.generations = 100001; }),
       {},
       "--generations must lie between 1 and 100000, not 100001"},
      {with([](Model& m) { m.fitness = Fitness(2); }), {}, "--fitness must be value or ones"},
      {with([](Model& m) { m.crossover = Crossover(7); }),
       {},
       "--crossover must be half or uniform"},
      {with([](Model& m) { m.mutation = 32768; }),
       {},
       "--mutation must lie between -32768 and 32767, not 32768"},
      {with([](Model& m) { m.sexual = -32769; }),
       {},
       "--sexual must lie between -32768 and 32767, not -32769"},
      {with([](Model& m) { m.cut = -1; }), {}, "--cut must lie between 0 and 99, not -1"},
      {with([](Model& m) { m.cut = 100; }),
       {},
       "--cut 100 leaves no parent in a population of 100 (the cut must lie below it)"},
      {with([](Model& m) { m.population = 2, m.cut = 2; }),
       {},
       "--cut 2 leaves no parent in a population of 2 (the cut must lie below it)"},
      {with([](Model& m) { m.population = 13, m.cut = 13; }), 50,
       "--percent 50 gives a cut of 13, which leaves no parent in a population of 13 (the cut "
       "must lie below it)"},
      {with([](Model& m) { m.population = 14, m.cut = 13; }), 50, ""},
      // The population is checked before the cut that depends on it.
      {with([](Model& m) { m.population = 0, m.cut = 5; }),
       {},
       "--population must lie between 2 and 32767, not 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.model.validate(c.percent), c.error) << c.model;
  }
}

}  // namespace

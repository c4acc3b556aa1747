// Experiments as objects: each one holds its own generator state, population and offspring
// table, so that any number of experiments can run at once, one per thread. The program's
// procedures (SeedRandom, RunExperiment, ...) work on the static tables and give exactly
// the same results for the same seed and parameters.
#pragma once

#include <cstdint>

#include "sim/experiment.h"
#include "sim/experiment_settings.h"
#include "sim/population.h"

// One experiment's whole state. Objects share nothing and a run writes nothing outside its
// object and series (not the program's tables, nor GenomeMaximum), so each thread may run
// its own; one object is not to be used from two threads at once. About 10 KB, plus about
// 20 KB of stack during a run; nothing is allocated.
class Experiment {
 public:
  // The generator starts at 1, as the program's does; seed before running.
  Experiment() = default;

  // Sets the generator's state to the seed (its upper 16 bits become 0), as SeedRandom.
  void seed(uint16_t seed) { randomState_ = seed; }

  // What RunExperiment does, on this object's state: breeds a random population for 70
  // generations from the generator's current state and fills series[0..69] with the mean
  // fitness of each generation before it bred. Returns 70. After the run the generator,
  // population and offspring hold what RunExperiment leaves in the program's tables.
  int16_t run(float (&series)[kGenerationCount], int16_t selectionCut, int16_t mutationPercent,
              int16_t sexualPercent);
  int16_t run(float (&series)[kGenerationCount], const ExperimentSettings& settings) {
    return run(series, settings.selectionCut, settings.mutationPercent, settings.sexualPercent);
  }

  // The whole 32-bit generator state, as RandomState.
  uint32_t randomState() const { return randomState_; }
  // The population as the last run left it: the last generation's children, each with the
  // fitness of the ranked parent at its index.
  const Individual (&population() const)[kPopulationSize] { return population_; }
  // The last generation's children; only their genes are meaningful.
  const Individual (&offspring() const)[kPopulationSize] { return offspring_; }

 private:
  uint32_t randomState_ = 1;
  Individual population_[kPopulationSize] = {};
  Individual offspring_[kPopulationSize] = {};
};

// The 70-generation run behind the Plot command.
#include "sim/experiment.h"

#include <cmath>

#include "internal.h"
#include "sim/population.h"
#include "sim/random.h"

float MeanFitnessSeries[kGenerationCount];

namespace sim_internal {

int16_t runExperimentStepwise(uint32_t& state, Individual (&population)[kPopulationSize],
                              Individual (&offspring)[kPopulationSize],
                              float (&series)[kGenerationCount], int16_t selectionCut,
                              int16_t mutationPercent, int16_t sexualPercent) {
  initPopulation(state, population);
  int16_t generation = 0;
  for (; generation < kGenerationCount; ++generation) {
    // Breeding replaces the genes but keeps the old fitness values, so they must be computed again
    // before ranking sorts by them.
    evaluateFitness(population, kGenomeMaximum);
    rankPopulation(population);
    breedNextGeneration(state, population, offspring, selectionCut, mutationPercent, sexualPercent);
    // Still the parents' mean although the children are in place, because breeding leaves the
    // fitness fields alone: series[0] describes the initial random population.
    series[generation] = meanFitness(population);
  }
  // The last children are not evaluated: their genes sit beside the fitness of generation 69's
  // ranked parents.
  return generation;
}

}  // namespace sim_internal

int16_t RunExperiment(float (&series)[kGenerationCount], int16_t SelectionCut,
                      int16_t mutationPercent, int16_t sexualPercent) {
  // Every fitness of the run divides by this; it is 2^24 whatever it held before.
  GenomeMaximum = static_cast<int32_t>(std::pow(2.0, 24.0));
  // Uses the static tables and generator state, so calls must not overlap, and one without
  // reseeding continues the random sequence.
  return sim_internal::runExperiment(sim_internal::randomState, Population, Offspring, series,
                                     SelectionCut, mutationPercent, sexualPercent);
}

// The whole experiment in one pass.
#include "internal.h"

namespace sim_internal {

int16_t runExperiment(uint32_t& state, Individual (&population)[kPopulationSize],
                      Individual (&offspring)[kPopulationSize],
                      float (&series)[kGenerationCount], int16_t selectionCut,
                      int16_t mutationPercent, int16_t sexualPercent) {
  return runExperimentStepwise(state, population, offspring, series, selectionCut,
                               mutationPercent, sexualPercent);
}

}  // namespace sim_internal

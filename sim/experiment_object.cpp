// Experiment objects: the run of the program's procedures, on an object's own state.
#include "sim/experiment_object.h"

#include "internal.h"

int16_t Experiment::run(float (&series)[kGenerationCount], int16_t selectionCut,
                        int16_t mutationPercent, int16_t sexualPercent) {
  return sim_internal::runExperiment(randomState_, population_, offspring_, series, selectionCut,
                                     mutationPercent, sexualPercent);
}

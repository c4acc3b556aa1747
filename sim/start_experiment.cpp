// Plot's experiment, seeded from the window layer's tick count: the simulation's one use of
// the layer, kept apart so that the engine links nothing of it.
#include "sim/experiment.h"
#include "sim/experiment_settings.h"
#include "sim/random.h"
#include "tavrin/windows.h"

void StartExperiment(int16_t percent) {
  SeedRandom(LOWORD(GetTickCount()));
  const ExperimentSettings s = plotSettings(percent);
  RunExperiment(MeanFitnessSeries, s.selectionCut, s.mutationPercent, s.sexualPercent);
}

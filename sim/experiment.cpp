// The 70-generation run behind the Plot command.
#include "sim/experiment.h"

#include <cmath>

#include "sim/breeding.h"
#include "sim/population.h"
#include "sim/random.h"
#include "tavrin/windows.h"

float MeanFitnessSeries[kGenerationCount];

int16_t RunExperiment(float (&series)[kGenerationCount], int16_t SelectionCut,
                      int16_t mutationPercent, int16_t sexualPercent) {
  GenomeMaximum = static_cast<int32_t>(std::pow(2.0, 24.0));
  InitPopulation();
  int16_t generation = 0;
  for (; generation < kGenerationCount; ++generation) {
    EvaluateFitness();
    RankPopulation();
    BreedNextGeneration(SelectionCut, mutationPercent, sexualPercent);
    series[generation] = MeanFitness();
  }
  return generation;
}

void StartExperiment(int16_t percent) {
  SeedRandom(LOWORD(GetTickCount()));
  RunExperiment(MeanFitnessSeries, int16_t(3 + percent / 5), 0, percent);
}

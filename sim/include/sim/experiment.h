// One experiment: a random population bred for 70 generations, the mean fitness of each
// generation recorded as it stood before it bred.
#pragma once

#include <cstdint>

inline constexpr int16_t kGenerationCount = 70;

// Entry g is the mean fitness of generation g; every entry lies in [0, 1).
extern float MeanFitnessSeries[kGenerationCount];

// Runs an experiment from the generator's current state and fills series[0..69]; the
// other three are handed unchanged to BreedNextGeneration. Returns the number of
// generations run, always 70.
int16_t RunExperiment(float (&series)[kGenerationCount], int16_t SelectionCut,
                      int16_t mutationPercent, int16_t sexualPercent);

// What Plot runs: seeds the generator from the low 16 bits of the tick count and fills
// MeanFitnessSeries with the experiment for percent (0..99), with plotSettings(percent).
// It alone asks the window layer for anything (the tick count), so it lives in a target of
// its own, tavrin_sim_program, which only the program links.
void StartExperiment(int16_t percent);

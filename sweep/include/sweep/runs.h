// Runs: the experiments of one condition over a slice of seeds, and their series as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/model.h"
#include "sweep/condition.h"

namespace sweep {

// Runs one experiment per seed with the condition's model, which must be valid; the series
// of seeds[i] goes to out[i * G ... + G - 1], G the condition's generations.
void runSeeds(ModelRunner& runner, const Condition& condition, std::span<const uint16_t> seeds,
              float* out);

// One run of `generations` values as CSV: generation,mean_fitness.
void appendSeriesCsv(std::string& out, const float* series, int generations = kGenerations);

// Every run in long form: percent[,settings],seed,generation,mean_fitness; series holds the
// runs of seeds, one after another.
std::string runsHeader(uint16_t columns = 0);
void appendRunsRows(std::string& out, const Condition& condition, std::span<const uint16_t> seeds,
                    const float* series);

}  // namespace sweep

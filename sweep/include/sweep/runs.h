// Runs: the experiments of one condition over a slice of seeds, and their series as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/experiment_object.h"
#include "sweep/condition.h"

namespace sweep {

// Runs one experiment per seed with the condition's settings; the series of seeds[i] goes
// to out[i * kGenerations ... + kGenerations - 1].
void runSeeds(Experiment& experiment, const Condition& condition, std::span<const uint16_t> seeds,
              float* out);

// One run as CSV: generation,mean_fitness.
void appendSeriesCsv(std::string& out, const float* series);

// Every run in long form: percent,seed,generation,mean_fitness; series holds the runs of
// seeds, one after another.
std::string runsHeader();
void appendRunsRows(std::string& out, const Condition& condition, std::span<const uint16_t> seeds,
                    const float* series);

}  // namespace sweep

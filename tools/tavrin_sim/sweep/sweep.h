// A sweep: experiments over percentages and seeds, run a slice at a time, and the CSV text
// of its results. No threads and no files here: the caller decides where slices run and
// where the bytes go, so the same code serves the command line and the browser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/experiment_engine.h"
#include "stats.h"

namespace sweep {

inline constexpr int kGenerations = kGenerationCount;

// What every run of a sweep shares; each unset value follows the run's percentage as Plot
// does: cut 3 + percent / 5, mutation 0, sexual share = percent.
struct Overrides {
  std::optional<int16_t> cut, mutation, sexual;
};

ExperimentSettings settingsFor(int16_t percent, const Overrides& overrides);

// Runs one experiment per seed with the parameters of percent; the series of seeds[i] goes
// to out[i * kGenerations ... + kGenerations - 1].
void runSeeds(Experiment& experiment, int16_t percent, const Overrides& overrides,
              std::span<const uint16_t> seeds, float* out);

// One run as CSV: generation,mean_fitness.
void appendSeriesCsv(std::string& out, const float* series);

// Every run in long form: percent,seed,generation,mean_fitness.
void appendRunsHeader(std::string& out);
void appendRunsRows(std::string& out, int16_t percent, std::span<const uint16_t> seeds,
                    const float* series);

// percent,generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max
void appendSummaryHeader(std::string& out);
void appendSummaryRow(std::string& out, int16_t percent, int generation,
                      const GenerationSummary& s);

// How fast the runs of one percentage reach a mean fitness: how many reach it within the
// 70 generations, and the quartiles of the first generation at which those do.
struct ReachSummary {
  std::size_t runs = 0, reached = 0;
  std::optional<double> q1, median, q3;  // empty when no run reaches it
};
ReachSummary summariseReach(std::span<const float> series, std::size_t runs, double threshold);
void appendReachHeader(std::string& out);
void appendReachRow(std::string& out, int16_t percent, double threshold, const ReachSummary& r);

// A value as the CSV files write it: nine significant digits, which read back as the same
// single-precision number.
void appendNumber(std::string& out, double value);

}  // namespace sweep

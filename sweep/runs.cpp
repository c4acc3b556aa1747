// Running a condition's seeds and writing their series.
#include "sweep/runs.h"

#include <algorithm>

#include "sweep/csv.h"

namespace sweep {

void runSeeds(Experiment& experiment, const Condition& condition, std::span<const uint16_t> seeds,
              float* out) {
  float series[kGenerationCount];
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    experiment.seed(seeds[i]);
    experiment.run(series, condition.settings);
    std::copy(std::begin(series), std::end(series), out + i * kGenerations);
  }
}

void appendSeriesCsv(std::string& out, const float* series) {
  out += "generation,mean_fitness\n";
  for (int g = 0; g < kGenerations; ++g) {
    appendInteger(out, g);
    out += ',';
    appendNumber(out, series[g]);
    out += '\n';
  }
}

std::string runsHeader() {
  return std::string(kConditionColumns) + ",seed,generation,mean_fitness\n";
}

void appendRunsRows(std::string& out, const Condition& condition, std::span<const uint16_t> seeds,
                    const float* series) {
  std::string key;
  appendConditionKey(key, condition);
  key += ',';
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::string prefix = key;
    appendInteger(prefix, seeds[i]);
    prefix += ',';
    for (int g = 0; g < kGenerations; ++g) {
      out += prefix;
      appendInteger(out, g);
      out += ',';
      appendNumber(out, series[i * kGenerations + g]);
      out += '\n';
    }
  }
}

}  // namespace sweep

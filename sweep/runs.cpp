// Running a condition's seeds and writing their series.
#include "sweep/runs.h"

#include "sweep/csv.h"

namespace sweep {

// Runs a condition's seeds in turn into one flat buffer and writes such series as CSV. runSeeds
// lays out a block of generations values per seed, and appendRunsRows finds each run by that same
// position, so both need the same seeds in the same order.
void runSeeds(ModelRunner& runner, const Condition& condition, std::span<const uint16_t> seeds,
              float* out) {
  const auto generations = std::size_t(condition.generations());
  for (std::size_t i = 0; i < seeds.size(); ++i)
    runner.run(condition.model, seeds[i], out + i * generations);
}

void appendSeriesCsv(std::string& out, const float* series, int generations) {
  out += "generation,mean_fitness\n";
  for (int g = 0; g < generations; ++g) {
    appendInteger(out, g);
    out += ',';
    appendNumber(out, series[g]);
    out += '\n';
  }
}

std::string runsHeader(uint16_t columns) {
  return conditionColumns(columns) + ",seed,generation,mean_fitness\n";
}

void appendRunsRows(std::string& out, const Condition& condition, std::span<const uint16_t> seeds,
                    const float* series) {
  const int generations = condition.generations();
  // The condition's columns repeat on each row, so they are formatted once here, and the seed once
  // per run below.
  std::string key;
  appendConditionKey(key, condition);
  key += ',';
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::string prefix = key;
    appendInteger(prefix, seeds[i]);
    prefix += ',';
    for (int g = 0; g < generations; ++g) {
      out += prefix;
      appendInteger(out, g);
      out += ',';
      appendNumber(out, series[i * std::size_t(generations) + std::size_t(g)]);
      out += '\n';
    }
  }
}

}  // namespace sweep

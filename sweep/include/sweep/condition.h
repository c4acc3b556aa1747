// Conditions: a condition is the full set of model settings every run of it uses, with the
// percentage it is known by in the outputs; a sweep runs every condition with every seed.
// A grid makes conditions from lists of values, one list per setting.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/experiment.h"
#include "sim/experiment_settings.h"

namespace sweep {

inline constexpr int kGenerations = kGenerationCount;

struct Condition {
  int16_t percent = 0;  // the sexual percentage as typed into Tavrin: the outputs' key
  ExperimentSettings settings = plotSettings(0);
};

// Plot's condition for a percentage: every setting follows it.
inline Condition plotCondition(int16_t percent) { return {percent, plotSettings(percent)}; }

// A setting that a grid may give values of instead of taking it from the percentage.
using Setting = int16_t ExperimentSettings::*;

// Every percentage, in the order given, with every combination of the given settings'
// values, the first setting's values changing slowest; a setting without values follows the
// percentage as Plot's does.
struct Grid {
  struct Axis {
    Setting setting;
    std::vector<int16_t> values;
  };
  std::vector<int16_t> percents;
  std::vector<Axis> axes;
};

std::vector<Condition> conditionsOf(const Grid& grid);

}  // namespace sweep

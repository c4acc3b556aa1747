// Conditions: a condition is the full model every run of it uses, with the percentage it is
// known by in the outputs; a sweep runs every condition with every seed. A grid makes
// conditions from lists of values, one list per setting of the model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/experiment.h"
#include "sim/experiment_settings.h"
#include "sim/model.h"

namespace sweep {

// The program's number of generations, what a sweep runs unless told otherwise.
inline constexpr int kGenerations = kGenerationCount;

// The model's settings a grid may give values of, in the order of the option table (and so
// of the CSV columns that tell conditions apart).
enum class ModelSetting : uint8_t {
  Cut,
  Mutation,
  Sexual,
  Population,
  Genes,
  Generations,
  Fitness,
  Crossover,
};
inline constexpr int kModelSettingCount = 8;

// The setting's CSV column ("cut", "fitness"...).
const char* columnOf(ModelSetting setting);
// The setting's value in a model, and the model with it set; fitness and crossover as the
// index of their word ("value" 0, "ones" 1; "half" 0, "uniform" 1).
int32_t valueOf(const Model& model, ModelSetting setting);
void setValue(Model& model, ModelSetting setting, int32_t value);
// The value as the CSV files and the legend write it: a number or the word.
void appendSettingValue(std::string& out, ModelSetting setting, const Model& model);

struct Condition {
  int16_t percent = 0;  // the sexual percentage as typed into Tavrin: the outputs' key
  Model model = Model().set(plotSettings(0));
  bool cutGiven = false;  // false: the cut is Plot's for the percentage
  // The settings told beside the percentage in the outputs, one bit per ModelSetting: those
  // the sweep gives more than one value of.
  uint16_t columns = 0;

  int generations() const { return model.generations; }
};

// Plot's condition for a percentage: every setting follows it, the model is the program's.
inline Condition plotCondition(int16_t percent) {
  return {percent, Model().set(plotSettings(percent)), false, 0};
}

// Why the condition cannot run, naming the option at fault and, for a cut that leaves no
// parent, the percentage and the population; empty when it can.
std::string whyNot(const Condition& condition);

// Every percentage, in the order given, with every combination of the given settings'
// values, the first axis's values changing slowest; a setting without values keeps the
// program's model, or follows the percentage as Plot's does. Each condition tells the
// settings with more than one value in its columns.
struct Grid {
  struct Axis {
    ModelSetting setting;
    std::vector<int32_t> values;
  };
  std::vector<int16_t> percents;
  std::vector<Axis> axes;
};

std::vector<Condition> conditionsOf(const Grid& grid);

}  // namespace sweep

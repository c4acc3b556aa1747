// The conditions of a grid and the model's settings by name.
#include "sweep/condition.h"

#include "sweep/csv.h"

namespace sweep {
namespace {

// Turns a grid of settings into the list of conditions, and gets, sets, prints and checks a
// model's settings by name. conditionsOf starts each percentage from plotCondition and applies one
// axis after another through setValue; whyNot gives the reason a condition cannot run, or an empty
// string. A name's place in kColumns must equal its ModelSetting value, because columnOf indexes
// by it, and the same value numbers the setting's bit in a condition's columns.
constexpr const char* kColumns[kModelSettingCount] = {
    "cut", "mutation", "sexual", "population", "genes", "generations", "fitness", "crossover"};
constexpr const char* kFitnessWords[] = {"value", "ones"};
constexpr const char* kCrossoverWords[] = {"half", "uniform"};

}  // namespace

const char* columnOf(ModelSetting setting) { return kColumns[int(setting)]; }

int32_t valueOf(const Model& model, ModelSetting setting) {
  switch (setting) {
    case ModelSetting::Cut: return model.cut;
    case ModelSetting::Mutation: return model.mutation;
    case ModelSetting::Sexual: return model.sexual;
    case ModelSetting::Population: return model.population;
    case ModelSetting::Genes: return model.genes;
    case ModelSetting::Generations: return model.generations;
    case ModelSetting::Fitness: return int32_t(model.fitness);
    case ModelSetting::Crossover: return int32_t(model.crossover);
  }
  return 0;
}

// Fitness and crossover are cast unchecked: a value that names no enumerator stays in the model
// until validate refuses it.
void setValue(Model& model, ModelSetting setting, int32_t value) {
  switch (setting) {
    case ModelSetting::Cut: model.cut = value; break;
    case ModelSetting::Mutation: model.mutation = value; break;
    case ModelSetting::Sexual: model.sexual = value; break;
    case ModelSetting::Population: model.population = value; break;
    case ModelSetting::Genes: model.genes = value; break;
    case ModelSetting::Generations: model.generations = value; break;
    case ModelSetting::Fitness: model.fitness = Fitness(value); break;
    case ModelSetting::Crossover: model.crossover = Crossover(value); break;
  }
}

void appendSettingValue(std::string& out, ModelSetting setting, const Model& model) {
  const int32_t value = valueOf(model, setting);
  if (setting == ModelSetting::Fitness && value >= 0 && value < 2)
    out += kFitnessWords[value];
  else if (setting == ModelSetting::Crossover && value >= 0 && value < 2)
    out += kCrossoverWords[value];
  else
    appendInteger(out, value);
}

std::string whyNot(const Condition& condition) {
  const Model& m = condition.model;
  // A given cut that is too large is reported as --cut, with the percentage added to tell which
  // condition failed; a cut not given is reported as what the percentage led to.
  if (condition.cutGiven && m.cut >= m.population && m.cut >= 0)
    return m.validate() + " at --percent " + std::to_string(condition.percent);
  return m.validate(condition.cutGiven ? std::nullopt : std::optional<int32_t>(condition.percent));
}

std::vector<Condition> conditionsOf(const Grid& grid) {
  uint16_t columns = 0;
  // An axis with a single value is still applied below but gets no column, as it tells no
  // conditions apart.
  for (const Grid::Axis& axis : grid.axes)
    if (axis.values.size() > 1) columns |= uint16_t(1u << int(axis.setting));
  std::vector<Condition> conditions;
  for (const int16_t percent : grid.percents) {
    Condition start = plotCondition(percent);
    start.columns = columns;
    std::vector<Condition> combined{start};
    // Each axis multiplies the list so far, so the last one varies fastest: cuts 1, 2 and
    // mutations 0, 5 give 1/0, 1/5, 2/0, 2/5 within each percentage.
    for (const Grid::Axis& axis : grid.axes) {
      // An empty axis keeps the starting value; multiplying by it would leave no conditions.
      if (axis.values.empty()) continue;
      std::vector<Condition> next;
      next.reserve(combined.size() * axis.values.size());
      for (const Condition& c : combined)
        for (const int32_t value : axis.values) {
          next.push_back(c);
          setValue(next.back().model, axis.setting, value);
          if (axis.setting == ModelSetting::Cut) next.back().cutGiven = true;
        }
      combined = std::move(next);
    }
    conditions.insert(conditions.end(), combined.begin(), combined.end());
  }
  return conditions;
}

}  // namespace sweep

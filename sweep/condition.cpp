// The conditions of a grid.
#include "sweep/condition.h"

namespace sweep {

std::vector<Condition> conditionsOf(const Grid& grid) {
  std::vector<Condition> conditions;
  for (const int16_t percent : grid.percents) {
    std::vector<Condition> combined{plotCondition(percent)};
    for (const Grid::Axis& axis : grid.axes) {
      if (axis.values.empty()) continue;
      std::vector<Condition> next;
      next.reserve(combined.size() * axis.values.size());
      for (const Condition& c : combined)
        for (const int16_t value : axis.values) {
          next.push_back(c);
          next.back().settings.*axis.setting = value;
        }
      combined = std::move(next);
    }
    conditions.insert(conditions.end(), combined.begin(), combined.end());
  }
  return conditions;
}

}  // namespace sweep

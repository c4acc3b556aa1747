// The CSV files' fields.
#include "sweep/csv.h"

#include <cstdio>

namespace sweep {

// Formats numbers and condition keys as CSV text; the header and the keys walk the same column
// bits in the same order, so their fields line up.
void appendNumber(std::string& out, double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.9g", value);
  out.append(buffer, std::size_t(n));
}

void appendInteger(std::string& out, long long value) {
  char buffer[24];
  const int n = std::snprintf(buffer, sizeof buffer, "%lld", value);
  out.append(buffer, std::size_t(n));
}

std::string conditionColumns(uint16_t columns) {
  std::string out = "percent";
  for (int k = 0; k < kModelSettingCount; ++k)
    if (columns >> k & 1) (out += ',') += columnOf(ModelSetting(k));
  return out;
}

// Must keep conditionColumns' order: with bits 0 and 2 set, the percentage comes first, then
// settings 0 and 2.
void appendConditionKey(std::string& out, const Condition& condition) {
  appendInteger(out, condition.percent);
  for (int k = 0; k < kModelSettingCount; ++k)
    if (condition.columns >> k & 1) {
      out += ',';
      appendSettingValue(out, ModelSetting(k), condition.model);
    }
}

}  // namespace sweep

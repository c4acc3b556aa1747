// The CSV files' fields.
#include "sweep/csv.h"

#include <cstdio>

namespace sweep {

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

void appendConditionKey(std::string& out, const Condition& condition) {
  appendInteger(out, condition.percent);
}

}  // namespace sweep

// How the sweep's CSV files write their fields.
#pragma once

#include <string>

#include "sweep/condition.h"

namespace sweep {

// A value as the CSV files write it: nine significant digits, which read back as the same
// single-precision number.
void appendNumber(std::string& out, double value);
void appendInteger(std::string& out, long long value);

// The columns that tell which condition a row belongs to: percent, then each setting of
// columns (bits of ModelSetting) in the option table's order; and their values for one.
std::string conditionColumns(uint16_t columns);
void appendConditionKey(std::string& out, const Condition& condition);

}  // namespace sweep

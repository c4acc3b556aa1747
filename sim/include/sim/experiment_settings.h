// The parameters an experiment hands to breeding, and the ones Plot derives from the
// entered percentage.
#pragma once

#include <cstdint>

struct ExperimentSettings {
  int16_t selectionCut;     // lowest-ranked individuals barred from parenthood (0..99)
  int16_t mutationPercent;  // chance in percent that a child's gene flips
  int16_t sexualPercent;    // chance in percent that a child has two parents
};

// What Plot runs for an entered percentage (0..99): cut 3 + percent / 5, no mutation,
// percent sexual.
constexpr ExperimentSettings plotSettings(int16_t percent) {
  return {int16_t(3 + percent / 5), 0, percent};
}

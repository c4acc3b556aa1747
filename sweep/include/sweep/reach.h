// How fast the runs of a condition reach a mean fitness: how many reach it within the
// generations run (0..G-1), and the quartiles of the first generation at which those do.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "sweep/condition.h"

namespace sweep {

struct ReachSummary {
  std::size_t runs = 0, reached = 0;
  std::optional<double> q1, median, q3;  // empty when no run reaches it
};
// series holds runs × generations values, run after run.
ReachSummary summariseReach(std::span<const float> series, std::size_t runs, double threshold,
                            int generations = kGenerations);

// percent[,settings],threshold,runs,reached,share,first_q1,first_median,first_q3
std::string reachHeader(uint16_t columns = 0);
void appendReachRow(std::string& out, const Condition& condition, double threshold,
                    const ReachSummary& r);

}  // namespace sweep

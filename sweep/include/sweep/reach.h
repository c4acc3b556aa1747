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
  // The median's 95 % interval from order statistics: the k-th and (n+1-k)-th of the n sorted
  // first generations, k the largest with P(Binomial(n, 1/2) < k) <= 0.025; the whole range
  // for n below 6, where no k is small enough.
  std::optional<double> medianLow, medianHigh;
};

// The k of that interval for n values (1 when n is below 6).
std::size_t medianIntervalRank(std::size_t n);
// The first generation whose mean is at least threshold in one run's series; empty when none.
std::optional<int> firstReaching(const float* series, int generations, double threshold);
// series holds runs × generations values, run after run.
ReachSummary summariseReach(std::span<const float> series, std::size_t runs, double threshold,
                            int generations = kGenerations);

// percent[,settings],threshold,runs,reached,share,first_q1,first_median,first_q3
std::string reachHeader(uint16_t columns = 0);
void appendReachRow(std::string& out, const Condition& condition, double threshold,
                    const ReachSummary& r);

}  // namespace sweep

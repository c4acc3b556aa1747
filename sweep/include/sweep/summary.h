// The summary of a sweep: per condition and generation the runs' mean, spread, interval and
// percentiles, as CSV rows and as the condition's curve in the plot. Generations are
// summarised independently, so callers may share one condition's generations out.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "sweep/condition.h"
#include "sweep/plot.h"
#include "sweep/stats.h"

namespace sweep {

// percent[,settings],generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max
std::string summaryHeader(uint16_t columns = 0);
void appendSummaryRow(std::string& out, const Condition& condition, int generation,
                      const GenerationSummary& s);

// Generations first .. first + count - 1 of series (runs × generations values, run after
// run) into columns: count columns of the runs' values in seed order.
void gatherColumns(std::span<const float> series, std::size_t runs, int first, int count,
                   std::span<float> columns, int generations = kGenerations);

// The rows of generations first .. first + count - 1 from their columns (reordered in place);
// curve, sized to the condition's generations, gets those generations' mean, p05 and p95
// (and nothing else, so that threads may fill one curve's generations between them).
std::string summariseGenerations(const Condition& condition, int first, int count,
                                 std::span<float> columns, std::size_t runs, PlotCurve& curve);

// A whole condition's part of the summary from its series (runs × its generations). A sweep of a
// single run (one condition, one seed) tells that run's series instead: generation,mean_fitness.
struct ConditionSummary {
  std::string text;
  PlotCurve curve;
};
ConditionSummary summariseCondition(const Condition& condition, std::span<const float> series,
                                    std::size_t runs, bool singleRun);

}  // namespace sweep

// A sweep's results from its runs' series, in exactly the bytes tavrin-sim writes: the
// summary (or one run's series), the long per-run CSV, the reach table and the plot.
// The browser's experiment panel runs the seeds in Web Workers and hands the series here;
// nothing in this file knows where the series came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plot.h"
#include "sweep.h"

namespace sweep_results {

// One percentage's part of tavrin-sim's stdout and its curve in the plot. series holds
// runs × 70 values, run after run. A sweep of a single run (one percentage, one seed)
// prints that run's series instead of a summary, as the tool does.
struct PercentSummary {
  std::string text;
  sweep::PlotCurve curve;
};
PercentSummary summarisePercent(int16_t percent, std::span<const float> series, std::size_t runs,
                                bool singleRun);

// The same part a stretch of generations at a time, so that several workers can share one
// percentage: columns holds generations first .. first + count - 1, each the runs' values
// in seed order (sorted in place); curve gets those generations' values.
std::string summariseGenerations(int16_t percent, int first, int count, std::span<float> columns,
                                 std::size_t runs, sweep::PlotCurve& curve);

// The whole stdout: the summary header (unless a single run) and the percentages' parts in order.
std::string summaryCsv(std::span<const std::string> parts, bool singleRun);

// One percentage's row of the --reach table; reachCsv puts the header above the rows.
std::string reachRow(int16_t percent, double threshold, std::span<const float> series,
                     std::size_t runs);
std::string reachCsv(std::span<const std::string> rows);

// The --runs file is runsHeader() followed by runsRows() of every percentage in order;
// rows may be made a slice of seeds at a time.
std::string runsHeader();
std::string runsRows(int16_t percent, std::span<const uint16_t> seeds,
                     std::span<const float> series);

// The --plot picture of the curves (in the order of --percent).
sweep::Picture plot(std::vector<sweep::PlotCurve> curves, std::size_t runsPerPercent);

}  // namespace sweep_results

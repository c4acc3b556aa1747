// Summarising a condition's runs, generation by generation.
#include "sweep/summary.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "sweep/csv.h"
#include "sweep/runs.h"

namespace sweep {
namespace {

void appendOptional(std::string& out, const std::optional<double>& value) {
  if (value) appendNumber(out, *value);
}

}  // namespace

std::string summaryHeader(uint16_t columns) {
  return conditionColumns(columns) +
         ",generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max\n";
}

void appendSummaryRow(std::string& out, const Condition& condition, int generation,
                      const GenerationSummary& s) {
  appendConditionKey(out, condition);
  out += ',';
  appendInteger(out, generation);
  out += ',';
  appendInteger(out, (long long)s.runs);
  out += ',';
  appendNumber(out, s.mean);
  out += ',';
  appendOptional(out, s.sd);
  out += ',';
  appendOptional(out, s.ciLow);
  out += ',';
  appendOptional(out, s.ciHigh);
  for (const double v : {s.p05, s.median, s.p95, s.min, s.max}) {
    out += ',';
    appendNumber(out, v);
  }
  out += '\n';
}

void gatherColumns(std::span<const float> series, std::size_t runs, int first, int count,
                   std::span<float> columns, int generations) {
  // Run by run, so that each run's generations are read from one stretch of memory.
  for (std::size_t i = 0; i < runs; ++i) {
    const float* run = series.data() + i * std::size_t(generations) + std::size_t(first);
    for (int k = 0; k < count; ++k) columns[std::size_t(k) * runs + i] = run[k];
  }
}

std::string summariseGenerations(const Condition& condition, int first, int count,
                                 std::span<float> columns, std::size_t runs, PlotCurve& curve) {
  // The quantile is the same for every generation of a sweep, and its bisection costs as
  // much as summarising thousands of runs: kept for the last count of runs asked for.
  static std::mutex mutex;
  static std::size_t lastRuns = 0;
  static double lastT975 = 0;
  double t975;
  {
    const std::lock_guard lock(mutex);
    if (runs != lastRuns) {
      lastT975 = runs >= 2 ? studentT975(int(runs - 1)) : 0;
      lastRuns = runs;
    }
    t975 = lastT975;
  }
  std::string text;
  for (int k = 0; k < count; ++k) {
    const int g = first + k;
    const GenerationSummary s =
        summariseGeneration(columns.subspan(std::size_t(k) * runs, runs), t975);
    appendSummaryRow(text, condition, g, s);
    curve.mean[std::size_t(g)] = float(s.mean);
    curve.p05[std::size_t(g)] = float(s.p05);
    curve.p95[std::size_t(g)] = float(s.p95);
    if (g == curve.generations() - 1) {
      curve.lastCiLow = s.ciLow;
      curve.lastCiHigh = s.ciHigh;
    }
  }
  return text;
}

ConditionSummary summariseCondition(const Condition& condition, std::span<const float> series,
                                    std::size_t runs, bool singleRun) {
  const int generations = condition.generations();
  ConditionSummary result;
  result.curve = PlotCurve(generations);
  result.curve.percent = condition.percent;
  result.curve.legend = legendOf(condition);
  if (singleRun) {
    // One run is its own mean and its own band.
    appendSeriesCsv(result.text, series.data(), generations);
    const auto n = std::size_t(generations);
    result.curve.mean.assign(series.data(), series.data() + n);
    result.curve.p05 = result.curve.mean;
    result.curve.p95 = result.curve.mean;
    return result;
  }
  std::vector<float> columns(runs * std::size_t(generations));
  gatherColumns(series, runs, 0, generations, columns, generations);
  result.text = summariseGenerations(condition, 0, generations, columns, runs, result.curve);
  return result;
}

}  // namespace sweep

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
  // In tiles of runs: a tile's stretches of the series stay in the cache while each of its
  // generations is written out in one piece (the columns lie a power of two apart for the
  // usual counts of seeds, so writing all of them run by run would keep evicting itself).
  constexpr std::size_t kTile = 64;
  const auto g = std::size_t(generations);
  for (std::size_t tile = 0; tile < runs; tile += kTile) {
    const std::size_t end = std::min(runs, tile + kTile);
    for (int k = 0; k < count; ++k) {
      const float* from = series.data() + std::size_t(first + k);
      float* to = columns.data() + std::size_t(k) * runs;
      for (std::size_t i = tile; i < end; ++i) to[i] = from[i * g];
    }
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

// Summarising a condition's runs, generation by generation.
#include "sweep/summary.h"

#include <algorithm>
#include <vector>

#include "sweep/csv.h"
#include "sweep/runs.h"

namespace sweep {
namespace {

void appendOptional(std::string& out, const std::optional<double>& value) {
  if (value) appendNumber(out, *value);
}

}  // namespace

std::string summaryHeader() {
  return std::string(kConditionColumns) +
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
                   std::span<float> columns) {
  for (int k = 0; k < count; ++k)
    for (std::size_t i = 0; i < runs; ++i)
      columns[std::size_t(k) * runs + i] = series[i * kGenerations + std::size_t(first + k)];
}

std::string summariseGenerations(const Condition& condition, int first, int count,
                                 std::span<float> columns, std::size_t runs, PlotCurve& curve) {
  const double t975 = runs >= 2 ? studentT975(int(runs - 1)) : 0;
  curve.percent = condition.percent;
  std::string text;
  for (int k = 0; k < count; ++k) {
    const int g = first + k;
    const GenerationSummary s =
        summariseGeneration(columns.subspan(std::size_t(k) * runs, runs), t975);
    appendSummaryRow(text, condition, g, s);
    curve.mean[g] = float(s.mean);
    curve.p05[g] = float(s.p05);
    curve.p95[g] = float(s.p95);
  }
  return text;
}

ConditionSummary summariseCondition(const Condition& condition, std::span<const float> series,
                                    std::size_t runs, bool singleRun) {
  ConditionSummary result;
  result.curve.percent = condition.percent;
  if (singleRun) {
    // One run is its own mean and its own band.
    appendSeriesCsv(result.text, series.data());
    std::copy_n(series.data(), kGenerations, result.curve.mean);
    std::copy_n(series.data(), kGenerations, result.curve.p05);
    std::copy_n(series.data(), kGenerations, result.curve.p95);
    return result;
  }
  std::vector<float> columns(runs * kGenerations);
  gatherColumns(series, runs, 0, kGenerations, columns);
  result.text = summariseGenerations(condition, 0, kGenerations, columns, runs, result.curve);
  return result;
}

}  // namespace sweep

// Turning a sweep's series into tavrin-sim's output, the way the tool does it after its
// threads have run the seeds.
#include "sweep_results.h"

#include <algorithm>

namespace sweep_results {

// Turns the runs' series into CSV text and plot curves, leaving the statistics and row formats to
// the sweep library. summarisePercent regroups the values by generation and passes them to
// summariseGenerations, which also works on a part of the generations. Rows are made without
// headers, so parts produced separately can be joined under a single one.
PercentSummary summarisePercent(int16_t percent, std::span<const float> series, std::size_t runs,
                                bool singleRun) {
  PercentSummary result;
  result.curve.percent = percent;
  constexpr int kG = sweep::kGenerations;
  if (singleRun) {
    sweep::appendSeriesCsv(result.text, series.data());
    // With one run, its own values serve as the mean and both percentiles.
    std::copy_n(series.data(), kG, result.curve.mean);
    std::copy_n(series.data(), kG, result.curve.p05);
    std::copy_n(series.data(), kG, result.curve.p95);
    return result;
  }
  // Transposed into a copy, as the summary sorts each generation's values in place and series is
  // read-only. With 3 runs, generation 2 of run 1 moves from series[72] to columns[7].
  std::vector<float> columns(runs * kG);
  for (int g = 0; g < kG; ++g)
    for (std::size_t i = 0; i < runs; ++i)
      columns[std::size_t(g) * runs + i] = series[i * kG + std::size_t(g)];
  result.text = summariseGenerations(percent, 0, kG, columns, runs, result.curve);
  return result;
}

std::string summariseGenerations(int16_t percent, int first, int count, std::span<float> columns,
                                 std::size_t runs, sweep::PlotCurve& curve) {
  // Depends only on the number of runs, so it is worked out once; a single run leaves no degrees
  // of freedom and gets 0.
  const double t975 = runs >= 2 ? sweep::studentT975(int(runs - 1)) : 0;
  curve.percent = percent;
  std::string text;
  for (int k = 0; k < count; ++k) {
    // columns is indexed from the stretch's start, curve by the absolute generation: first 35 and
    // count 35 fill 35 to 69 and leave the rest alone.
    const int g = first + k;
    const sweep::GenerationSummary s =
        sweep::summariseGeneration(columns.subspan(std::size_t(k) * runs, runs), t975);
    sweep::appendSummaryRow(text, percent, g, s);
    curve.mean[g] = float(s.mean);
    curve.p05[g] = float(s.p05);
    curve.p95[g] = float(s.p95);
  }
  return text;
}

std::string summaryCsv(std::span<const std::string> parts, bool singleRun) {
  std::string out;
  if (!singleRun) sweep::appendSummaryHeader(out);
  // Nothing is put between parts, so each brings its own line ends.
  for (const std::string& part : parts) out += part;
  return out;
}

std::string reachRow(int16_t percent, double threshold, std::span<const float> series,
                     std::size_t runs) {
  std::string out;
  sweep::appendReachRow(out, percent, threshold, sweep::summariseReach(series, runs, threshold));
  return out;
}

std::string reachCsv(std::span<const std::string> rows) {
  std::string out;
  sweep::appendReachHeader(out);
  for (const std::string& row : rows) out += row;
  return out;
}

std::string runsHeader() {
  std::string out;
  sweep::appendRunsHeader(out);
  return out;
}

std::string runsRows(int16_t percent, std::span<const uint16_t> seeds,
                     std::span<const float> series) {
  std::string out;
  // The series goes on as a bare pointer without its length, so it must hold a full run for each
  // seed, in the seeds' order.
  sweep::appendRunsRows(out, percent, seeds, series.data());
  return out;
}

sweep::Picture plot(std::vector<sweep::PlotCurve> curves, std::size_t runsPerPercent) {
  sweep::PlotData data;
  data.curves = std::move(curves);
  data.runsPerPercent = runsPerPercent;
  return sweep::layOutPlot(data);
}

}  // namespace sweep_results

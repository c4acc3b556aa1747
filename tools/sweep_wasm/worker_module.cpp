// The WebAssembly module behind the experiment panel's workers: the sweep library's pieces
// (running seeds, summarising generations, reach rows, runs rows, the plot) as plain C calls
// over the module's memory, so that the page's results are tavrin-sim's bytes. Text and PNG
// bytes come back in one buffer that stays valid until the next call. The page keys its
// results by percentage, as the tool does.
#include <emscripten/emscripten.h>

#include <cstring>
#include <vector>

#include "sweep/plot.h"
#include "sweep/reach.h"
#include "sweep/runs.h"
#include "sweep/summary.h"

namespace {

std::string output;
std::vector<unsigned char> plotFont;

std::span<const float> seriesOf(const float* series, int runs) {
  return {series, std::size_t(runs) * sweep::kGenerations};
}

// A percentage's condition with the settings the panel gives: bit 0 cut, bit 1 mutation,
// bit 2 sexual set.
sweep::Condition conditionOf(int percent, int set, int cut, int mutation, int sexual) {
  sweep::Grid grid{{int16_t(percent)}, {}};
  if (set & 1) grid.axes.push_back({&ExperimentSettings::selectionCut, {int16_t(cut)}});
  if (set & 2) grid.axes.push_back({&ExperimentSettings::mutationPercent, {int16_t(mutation)}});
  if (set & 4) grid.axes.push_back({&ExperimentSettings::sexualPercent, {int16_t(sexual)}});
  return sweep::conditionsOf(grid).front();
}

sweep::Condition keyed(int percent) { return sweep::plotCondition(int16_t(percent)); }

int sized() { return int(output.size()); }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tvs_output() { return output.data(); }
EMSCRIPTEN_KEEPALIVE int tvs_output_size() { return sized(); }

// Runs count seeds of percent; count × 70 values go to out.
EMSCRIPTEN_KEEPALIVE void tvs_run(int percent, int set, int cut, int mutation, int sexual,
                                  const uint16_t* seeds, int count, float* out) {
  static Experiment experiment;
  sweep::runSeeds(experiment, conditionOf(percent, set, cut, mutation, sexual),
                  {seeds, std::size_t(count)}, out);
}

// One percentage's part of stdout; its curve (mean, p05, p95: 3 × 70 values) to curve.
EMSCRIPTEN_KEEPALIVE int tvs_summarise(int percent, const float* series, int runs, int singleRun,
                                       float* curve) {
  const sweep::ConditionSummary s = sweep::summariseCondition(
      keyed(percent), seriesOf(series, runs), std::size_t(runs), singleRun != 0);
  output = s.text;
  std::memcpy(curve, s.curve.mean, sizeof s.curve.mean);
  std::memcpy(curve + sweep::kGenerations, s.curve.p05, sizeof s.curve.p05);
  std::memcpy(curve + 2 * sweep::kGenerations, s.curve.p95, sizeof s.curve.p95);
  return sized();
}

// Generations first .. first + count - 1 of a percentage (count columns of runs values
// each); their mean, p05 and p95 go to curve[k], curve[count + k], curve[2 count + k].
EMSCRIPTEN_KEEPALIVE int tvs_summarise_generations(int percent, int first, int count,
                                                   float* columns, int runs, float* curve) {
  sweep::PlotCurve c;
  output = sweep::summariseGenerations(keyed(percent), first, count,
                                       {columns, std::size_t(count) * std::size_t(runs)},
                                       std::size_t(runs), c);
  std::memcpy(curve, c.mean + first, sizeof(float) * std::size_t(count));
  std::memcpy(curve + count, c.p05 + first, sizeof(float) * std::size_t(count));
  std::memcpy(curve + 2 * count, c.p95 + first, sizeof(float) * std::size_t(count));
  return sized();
}

EMSCRIPTEN_KEEPALIVE int tvs_summary_header() {
  output = sweep::summaryHeader();
  return sized();
}

EMSCRIPTEN_KEEPALIVE int tvs_reach_header() {
  output = sweep::reachHeader();
  return sized();
}

EMSCRIPTEN_KEEPALIVE int tvs_reach_row(int percent, double threshold, const float* series,
                                       int runs) {
  output.clear();
  sweep::appendReachRow(
      output, keyed(percent), threshold,
      sweep::summariseReach(seriesOf(series, runs), std::size_t(runs), threshold));
  return sized();
}

EMSCRIPTEN_KEEPALIVE int tvs_runs_header() {
  output = sweep::runsHeader();
  return sized();
}

EMSCRIPTEN_KEEPALIVE int tvs_runs_rows(int percent, const uint16_t* seeds, int count,
                                       const float* series) {
  output.clear();
  sweep::appendRunsRows(output, keyed(percent), {seeds, std::size_t(count)}, series);
  return sized();
}

// The PNG's font file, Liberation Sans, as tavrin-sim reads it.
EMSCRIPTEN_KEEPALIVE void tvs_set_font(const unsigned char* bytes, int size) {
  plotFont.assign(bytes, bytes + size);
}

// The plot of count curves (percents[i] with its 3 × 70 values at curves + 210 i) as SVG
// text or, when png, PNG bytes; -1 with the reason in the output when drawing fails.
EMSCRIPTEN_KEEPALIVE int tvs_plot(const int* percents, const float* curves, int count,
                                  int runsPerPercent, int png) {
  sweep::PlotData data;
  data.runsPerPercent = std::size_t(runsPerPercent);
  data.curves.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    sweep::PlotCurve& c = data.curves[std::size_t(i)];
    const float* values = curves + std::size_t(i) * 3 * sweep::kGenerations;
    c.percent = int16_t(percents[i]);
    std::memcpy(c.mean, values, sizeof c.mean);
    std::memcpy(c.p05, values + sweep::kGenerations, sizeof c.p05);
    std::memcpy(c.p95, values + 2 * sweep::kGenerations, sizeof c.p95);
  }
  const sweep::Picture picture = sweep::layOutPlot(data);
  if (!png) {
    output = sweep::renderSvg(picture);
    return sized();
  }
  std::vector<unsigned char> bytes;
  std::string error;
  if (!sweep::renderPng(picture, plotFont, bytes, error)) {
    output = error;
    return -1;
  }
  output.assign(bytes.begin(), bytes.end());
  return sized();
}

}  // extern "C"

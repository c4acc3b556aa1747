// The WebAssembly module behind the experiment panel's workers: the sweep library's pieces
// (running seeds, summarising generations, reach rows, runs rows, the plot) as plain C calls
// over the module's memory, so that the page's results are tavrin-sim's bytes. Text and PNG
// bytes come back in one buffer that stays valid until the next call.
//
// A condition comes from JavaScript as kConditionFields 32-bit integers (an Int32Array):
//   [0] percent      the sexual percentage, the outputs' key
//   [1] columns      the settings told beside the percentage, one bit each in the order
//                    cut, mutation, sexual, population, genes, generations, fitness, crossover
//                    (those a sweep lists more than one value of; tavrin-sim's CSV columns)
//   [2] given        the settings given, the same bits; the rest are Plot's for the
//                    percentage and the program's model
//   [3..10]          the settings' values in that order: cut, mutation, sexual, population,
//                    genes, generations, fitness (0 value, 1 ones), crossover (0 half,
//                    1 uniform)
// tvs_condition_check says whether one can run. The older calls keyed by percentage alone
// run the program's model.
//
// A sweep's words and files come from here as the tool's: tvs_sweep_names (the names of its
// files, its settings in words and its command), the end picture's points
// and picture, and the package's descriptor (tvs_package_file, tvs_package_descriptor).
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sweep/json.h"
#include "sweep/means.h"
#include "sweep/package.h"
#include "sweep/plot.h"
#include "sweep/pool.h"
#include "sweep/reach.h"
#include "sweep/runs.h"
#include "sweep/summary.h"
#include "sweep/sweep.h"
#include "tavrin_commit.h"

namespace {

constexpr int kConditionFields = 3 + sweep::kModelSettingCount;

std::string output;
std::vector<unsigned char> plotFont;

// What the plots say of themselves (tvs_set_description): the seeds and the reach threshold,
// from which and the plot's conditions come its title, description and the command line that
// gives the same bytes; without it a plot has no title or description.
struct Description {
  std::vector<uint16_t> seeds;
  std::optional<double> reach;
};
std::optional<Description> description;

sweep::Condition conditionOf(const int32_t* fields) {
  sweep::Grid grid{{int16_t(fields[0])}, {}};
  for (int k = 0; k < sweep::kModelSettingCount; ++k)
    if (fields[2] >> k & 1) grid.axes.push_back({sweep::ModelSetting(k), {fields[3 + k]}});
  sweep::Condition c = sweep::conditionsOf(grid).front();
  c.columns = uint16_t(fields[1]) & ((1u << sweep::kModelSettingCount) - 1);
  return c;
}

// The older calls' percentage with the settings the panel gives: bit 0 cut, bit 1
// mutation, bit 2 sexual set.
sweep::Condition conditionOf(int percent, int set, int cut, int mutation, int sexual) {
  int32_t fields[kConditionFields] = {percent, 0, set & 7, cut, mutation, sexual};
  return conditionOf(fields);
}

sweep::Condition keyed(int percent) { return sweep::plotCondition(int16_t(percent)); }

std::span<const float> seriesOf(const sweep::Condition& c, const float* series, int runs) {
  return {series, std::size_t(runs) * std::size_t(c.generations())};
}

int sized() { return int(output.size()); }

void run(const sweep::Condition& c, const uint16_t* seeds, int count, float* out) {
  static ModelRunner runner;
  sweep::runSeeds(runner, c, {seeds, std::size_t(count)}, out);
}

int summarise(const sweep::Condition& c, const float* series, int runs, int singleRun,
              float* curve) {
  const sweep::ConditionSummary s =
      sweep::summariseCondition(c, seriesOf(c, series, runs), std::size_t(runs), singleRun != 0);
  output = s.text;
  const std::size_t g = std::size_t(c.generations());
  std::memcpy(curve, s.curve.mean.data(), sizeof(float) * g);
  std::memcpy(curve + g, s.curve.p05.data(), sizeof(float) * g);
  std::memcpy(curve + 2 * g, s.curve.p95.data(), sizeof(float) * g);
  return sized();
}

int summariseGenerations(const sweep::Condition& c, int first, int count, float* columns, int runs,
                         float* curve) {
  sweep::PlotCurve p(c.generations());
  output = sweep::summariseGenerations(
      c, first, count, {columns, std::size_t(count) * std::size_t(runs)}, std::size_t(runs), p);
  const auto n = sizeof(float) * std::size_t(count);
  std::memcpy(curve, p.mean.data() + first, n);
  std::memcpy(curve + count, p.p05.data() + first, n);
  std::memcpy(curve + 2 * count, p.p95.data() + first, n);
  return sized();
}

int reachRow(const sweep::Condition& c, double threshold, const float* series, int runs) {
  output.clear();
  sweep::appendReachRow(output, c, threshold,
                        sweep::summariseReach(seriesOf(c, series, runs), std::size_t(runs),
                                              threshold, c.generations()));
  return sized();
}

int runsRows(const sweep::Condition& c, const uint16_t* seeds, int count, const float* series) {
  output.clear();
  sweep::appendRunsRows(output, c, {seeds, std::size_t(count)}, series);
  return sized();
}

std::vector<sweep::Condition> conditionsOf(const int32_t* conditions, int count) {
  std::vector<sweep::Condition> list;
  for (int i = 0; i < count; ++i) list.push_back(conditionOf(conditions + kConditionFields * i));
  return list;
}

std::optional<double> optionalOf(double value) {
  return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}
double valueOrNan(const std::optional<double>& value) { return value ? *value : std::nan(""); }

// A picture as SVG text or PNG bytes in the output; -1 with the reason there on failure.
int render(const sweep::Picture& picture, int png) {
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

// The package's files so far, for its descriptor.
std::vector<sweep::PackageFile> packageFiles;

// The packages given to pool so far, each with its means file's bytes, and the pool made
// of them.
struct PoolPart {
  std::string name;
  std::shared_ptr<std::string> means;
  sweep::PackageSource source;
};
std::vector<PoolPart> poolParts;
sweep::Pool pooled;

// A condition as the integers of the page (see the top of this file).
void fieldsOf(const sweep::Condition& c, int32_t* fields) {
  fields[0] = c.percent;
  fields[1] = c.columns;
  // Every setting given as its value, the cut only when given: the same condition back.
  fields[2] = ((1 << sweep::kModelSettingCount) - 1) & ~(c.cutGiven ? 0 : 1);
  for (int k = 0; k < sweep::kModelSettingCount; ++k)
    fields[3 + k] = sweep::valueOf(c.model, sweep::ModelSetting(k));
}

// The plot of the conditions' curves, each its 3 × G values (mean, p05, p95) after the
// last's; SVG text or, when png, PNG bytes; -1 with the reason in the output on failure.
int plot(const std::vector<sweep::Condition>& conditions, const float* curves, int runsPerPercent,
         int png) {
  sweep::PlotData data;
  data.runsPerPercent = std::size_t(runsPerPercent);
  for (const sweep::Condition& c : conditions) {
    sweep::PlotCurve curve(c.generations());
    const auto g = std::size_t(c.generations());
    curve.percent = c.percent;
    curve.legend = sweep::legendOf(c);
    curve.mean.assign(curves, curves + g);
    curve.p05.assign(curves + g, curves + 2 * g);
    curve.p95.assign(curves + 2 * g, curves + 3 * g);
    curves += 3 * g;
    data.conditions = data.conditions || c.columns != 0;
    data.curves.push_back(std::move(curve));
  }
  if (description) {
    sweep::EndData unused;
    sweep::describePictures(data, unused, conditions, description->seeds, description->reach);
  }
  return render(sweep::layOutPlot(data), png);
}

// The end picture from each condition's point (kEndValues doubles, see tvs_condition_end_point).
constexpr int kEndValues = 8;
int endPlot(const std::vector<sweep::Condition>& conditions, const double* points, double threshold,
            int runsPerPercent, int png) {
  sweep::EndData data;
  data.threshold = optionalOf(threshold);
  data.runsPerPercent = std::size_t(runsPerPercent);
  data.lastGeneration = 0;
  for (const sweep::Condition& c : conditions) {
    sweep::EndPoint e;
    e.percent = c.percent;
    e.series = sweep::settingsLegendOf(c);
    e.mean = points[0];
    e.ciLow = optionalOf(points[1]);
    e.ciHigh = optionalOf(points[2]);
    e.runs = std::size_t(points[3]);
    e.reached = std::size_t(points[4]);
    e.median = optionalOf(points[5]);
    e.medianLow = optionalOf(points[6]);
    e.medianHigh = optionalOf(points[7]);
    points += kEndValues;
    data.lastGeneration = std::max(data.lastGeneration, c.generations() - 1);
    data.points.push_back(std::move(e));
  }
  if (description) {
    sweep::PlotData unused;
    sweep::describePictures(unused, data, conditions, description->seeds, description->reach);
  }
  return render(sweep::layOutEndPlot(data), png);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tvs_output() { return output.data(); }
EMSCRIPTEN_KEEPALIVE int tvs_output_size() { return sized(); }

// The number of integers of a condition.
EMSCRIPTEN_KEEPALIVE int tvs_condition_fields() { return kConditionFields; }

// Fills fields with Plot's condition for the percentage, nothing given: a start to change.
EMSCRIPTEN_KEEPALIVE void tvs_plot_condition(int percent, int32_t* fields) {
  const sweep::Condition c = keyed(percent);
  fields[0] = percent;
  fields[1] = fields[2] = 0;
  for (int k = 0; k < sweep::kModelSettingCount; ++k)
    fields[3 + k] = sweep::valueOf(c.model, sweep::ModelSetting(k));
}

// 0 when the condition can run; otherwise the size of the reason in the output, a line
// naming the option as tavrin-sim does.
EMSCRIPTEN_KEEPALIVE int tvs_condition_check(const int32_t* fields) {
  output = sweep::whyNot(conditionOf(fields));
  return sized();
}

// Runs count seeds of a valid condition; count × G values go to out.
EMSCRIPTEN_KEEPALIVE void tvs_condition_run(const int32_t* fields, const uint16_t* seeds, int count,
                                            float* out) {
  run(conditionOf(fields), seeds, count, out);
}

// A condition's part of stdout; its curve (mean, p05, p95: 3 × G values) to curve.
EMSCRIPTEN_KEEPALIVE int tvs_condition_summarise(const int32_t* fields, const float* series,
                                                 int runs, int singleRun, float* curve) {
  return summarise(conditionOf(fields), series, runs, singleRun, curve);
}

// Generations first .. first + count - 1 of a condition, as tvs_summarise_generations.
EMSCRIPTEN_KEEPALIVE int tvs_condition_summarise_generations(const int32_t* fields, int first,
                                                             int count, float* columns, int runs,
                                                             float* curve) {
  return summariseGenerations(conditionOf(fields), first, count, columns, runs, curve);
}

EMSCRIPTEN_KEEPALIVE int tvs_condition_reach_row(const int32_t* fields, double threshold,
                                                 const float* series, int runs) {
  return reachRow(conditionOf(fields), threshold, series, runs);
}

EMSCRIPTEN_KEEPALIVE int tvs_condition_runs_rows(const int32_t* fields, const uint16_t* seeds,
                                                 int count, const float* series) {
  return runsRows(conditionOf(fields), seeds, count, series);
}

// The headers of a sweep whose conditions tell the given columns.
EMSCRIPTEN_KEEPALIVE int tvs_summary_header_of(int columns) {
  output = sweep::summaryHeader(uint16_t(columns));
  return sized();
}
EMSCRIPTEN_KEEPALIVE int tvs_reach_header_of(int columns) {
  output = sweep::reachHeader(uint16_t(columns));
  return sized();
}
EMSCRIPTEN_KEEPALIVE int tvs_runs_header_of(int columns) {
  output = sweep::runsHeader(uint16_t(columns));
  return sized();
}

// The plot of count conditions (fields at conditions + kConditionFields i), each curve's
// 3 × G values after the last's.
EMSCRIPTEN_KEEPALIVE int tvs_condition_plot(const int32_t* conditions, int count,
                                            const float* curves, int runsPerPercent, int png) {
  return plot(conditionsOf(conditions, count), curves, runsPerPercent, png);
}

// A condition's point of the end picture from its runs (runs × G values): to out its last
// generation's mean and 95 % interval, its runs and, for a threshold (NaN for none), the
// runs reaching it and their median generation with its interval; NaN where there is none.
EMSCRIPTEN_KEEPALIVE void tvs_condition_end_point(const int32_t* fields, const float* series,
                                                  int runs, double threshold, double* out) {
  const sweep::Condition c = conditionOf(fields);
  const int g = c.generations();
  sweep::PlotCurve curve(g);
  std::vector<float> column(std::size_t(runs), 0.0F);
  const std::span<const float> all = seriesOf(c, series, runs);
  sweep::gatherColumns(all, std::size_t(runs), g - 1, 1, column, g);
  sweep::summariseGenerations(c, g - 1, 1, column, std::size_t(runs), curve);
  std::optional<sweep::ReachSummary> reached;
  if (!std::isnan(threshold)) reached = sweep::summariseReach(all, std::size_t(runs), threshold, g);
  const sweep::EndPoint e = sweep::endPointOf(c, curve, std::size_t(runs), reached);
  const double values[kEndValues] = {e.mean,
                                     valueOrNan(e.ciLow),
                                     valueOrNan(e.ciHigh),
                                     double(e.runs),
                                     double(e.reached),
                                     valueOrNan(e.median),
                                     valueOrNan(e.medianLow),
                                     valueOrNan(e.medianHigh)};
  std::memcpy(out, values, sizeof values);
}

// The end picture of count conditions from their points (8 doubles each, as
// tvs_condition_end_point gives them); SVG or PNG as tvs_condition_plot.
EMSCRIPTEN_KEEPALIVE int tvs_condition_end_plot(const int32_t* conditions, int count,
                                                const double* points, double threshold,
                                                int runsPerPercent, int png) {
  return endPlot(conditionsOf(conditions, count), points, threshold, runsPerPercent, png);
}

// The names of a sweep's files and its settings in words, as JSON: {"stem", "settings" (with
// the threshold), "sweep" (without), "command" (the tool's that gives the same bytes),
// "files": {"summary.csv", "runs.csv", "reach.csv", "plot.svg", "plot.png", "plot-end.svg",
// "means.npy", "plot-end.png"}}, each the name tavrin-sim gives it; reach NaN for none.
EMSCRIPTEN_KEEPALIVE int tvs_sweep_names(const int32_t* conditions, int count,
                                         const uint16_t* seeds, int seedCount, double reach) {
  const std::vector<sweep::Condition> list = conditionsOf(conditions, count);
  const std::span<const uint16_t> s(seeds, std::size_t(seedCount));
  const std::optional<double> r = optionalOf(reach);
  sweep::Json files = sweep::Json::object();
  for (const auto& [kind, ext] :
       {std::pair{"summary", "csv"}, std::pair{"runs", "csv"}, std::pair{"reach", "csv"},
        std::pair{"plot", "svg"}, std::pair{"plot", "png"}, std::pair{"plot-end", "svg"},
        std::pair{"plot-end", "png"}, std::pair{"means", "npy"}})
    files[std::string(kind) + "." + ext] = sweep::fileName(kind, list, s, r, ext);
  sweep::Json names = sweep::Json::object();
  names["stem"] = sweep::nameStem(list, s);
  names["settings"] = sweep::settingsText(list, s, r);
  names["sweep"] = sweep::settingsText(list, s, {});
  names["command"] = sweep::commandOf(list, s, r);
  names["files"] = std::move(files);
  output = sweep::jsonText(names);
  return sized();
}

// A file of the package, its name and whole bytes, for the descriptor: in the order the
// descriptor lists them, after tvs_package_descriptor or from the start.
EMSCRIPTEN_KEEPALIVE void tvs_package_file(const char* name, const char* bytes, int size) {
  const std::string_view whole(bytes, std::size_t(size));
  const std::string path = name;
  const bool csv = path.size() > 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
  packageFiles.push_back(sweep::packageFileOf(path, whole.size(), sweep::sha256Hex(whole),
                                              csv ? whole.substr(0, whole.find('\n')) : ""));
}

// The package's means array (.npy) from every condition's runs (series[i] points at condition
// i's runs × its generations values, the runs of the seeds in order), as tavrin-sim writes
// it: its bytes to the output, and its entry among the package's files.
EMSCRIPTEN_KEEPALIVE int tvs_package_means(const int32_t* conditions, int count,
                                           const uint16_t* seeds, int seedCount,
                                           const float* const* series) {
  const std::vector<sweep::Condition> list = conditionsOf(conditions, count);
  const std::span<const uint16_t> s(seeds, std::size_t(seedCount));
  const auto columns = std::size_t(sweep::longestGenerations(list));
  output = sweep::npyHeader(list.size() * s.size(), columns);
  std::vector<float> rows;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto generations = std::size_t(list[i].generations());
    sweep::paddedRows({series[i], s.size() * generations}, generations, columns, rows);
    output.append(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(float));
  }
  sweep::PackageFile file = sweep::packageFileOf(sweep::fileName("means", list, s, {}, "npy"),
                                                 output.size(), sweep::sha256Hex(output));
  packageFiles.push_back(std::move(file));
  return sized();
}

// Pooling packages: tvs_pool_add each package (a name for messages, its descriptor's text,
// NUL-ended, and its means file's bytes), then tvs_pool_finish, then tvs_pool_series for each
// condition. tvs_pool_add and tvs_pool_finish give 0, or the size of the reason in the output,
// the tool's words for the same packages; after a refusal the packages given are let go.
EMSCRIPTEN_KEEPALIVE int tvs_pool_add(const char* name, const char* descriptor, const char* means,
                                      int size) {
  PoolPart part{name, std::make_shared<std::string>(means, std::size_t(size)), {}};
  const std::shared_ptr<std::string> bytes = part.means;
  output = sweep::openPackage(
      part.name, descriptor, bytes->size(),
      [bytes](std::size_t at, void* out, std::size_t n) {
        if (at > bytes->size() || n > bytes->size() - at) return false;
        std::memcpy(out, bytes->data() + at, n);
        return true;
      },
      part.source);
  if (!output.empty()) {
    poolParts.clear();
    return sized();
  }
  poolParts.push_back(std::move(part));
  return 0;
}

// The pool of the packages added: 0 with, in the output, JSON {"seeds": [...], "reach": T or
// null, "conditions": [[the page's integers of each]...]}; or the reason's size.
EMSCRIPTEN_KEEPALIVE int tvs_pool_finish(int* ok) {
  std::vector<sweep::PackageSource> sources;
  for (const PoolPart& p : poolParts) sources.push_back(p.source);
  output = sweep::poolPackages(std::move(sources), TAVRIN_VERSION, std::nullopt, pooled);
  // The page keeps and writes a grid's results: a design's are pooled by tavrin-sim merge.
  if (output.empty() && pooled.design) {
    output =
        "these are a design's packages, which tavrin-sim merge pools; this page pools "
        "the packages of a grid of options";
    pooled = {};
  }
  *ok = output.empty();
  if (!output.empty()) {
    poolParts.clear();
    return sized();
  }
  sweep::Json conditions = sweep::Json::array();
  for (const sweep::Condition& c : pooled.conditions) {
    int32_t fields[kConditionFields];
    fieldsOf(c, fields);
    conditions.push_back(std::vector<int32_t>(fields, fields + kConditionFields));
  }
  sweep::Json result = sweep::Json::object();
  result["seeds"] = pooled.seeds;
  result["reach"] = pooled.reach ? sweep::Json(*pooled.reach) : sweep::Json();
  result["conditions"] = std::move(conditions);
  output = sweep::jsonText(result);
  return sized();
}

// Condition i's runs of the pool (seeds × its generations values) to out; 0, or the size of
// the reason (a value that is no mean fitness) in the output. The last one lets the packages go.
EMSCRIPTEN_KEEPALIVE int tvs_pool_series(int condition, float* out) {
  sweep::PoolSeries series(pooled);
  const auto i = std::size_t(condition);
  const std::size_t n = pooled.seeds.size() * std::size_t(pooled.conditions[i].generations());
  std::string error;
  output.clear();
  if (!series.fill(i, {out, n}, error)) output = error;
  if (i + 1 == pooled.conditions.size() || !output.empty()) {
    poolParts.clear();
    pooled = {};
  }
  return sized();
}

// datapackage.json for the files given since the last, as tavrin-sim --package writes it for
// the same sweep (reach NaN for none) but for where, when and at what cost it ran: here the
// page (UTF-8, NUL-ended), the browser, the start (UTC), the elapsed seconds, the workers
// and their peak memory in bytes (negative when unknown). The files' list starts again after.
EMSCRIPTEN_KEEPALIVE int tvs_package_descriptor(const int32_t* conditions, int count,
                                                const uint16_t* seeds, int seedCount, double reach,
                                                const char* host, const char* started,
                                                double elapsed, int workers, double peakMemory) {
  const std::vector<sweep::Condition> list = conditionsOf(conditions, count);
  sweep::Json descriptor =
      sweep::packageDescriptor(list, {seeds, std::size_t(seedCount)}, optionalOf(reach),
                               packageFiles, {"tavrin-sim", TAVRIN_VERSION, TAVRIN_COMMIT});
  sweep::Json p = sweep::Json::object();
  p["page"] = "the class page";
  p["host"] = std::string(host);
  p["started"] = std::string(started);
  p["elapsed_seconds"] = elapsed;
  p["build"] = TAVRIN_BUILD_TYPE;
  p["threads"] = workers;
  p["peak_memory_bytes"] = peakMemory >= 0 ? sweep::Json(std::size_t(peakMemory)) : sweep::Json();
  p["cpu_seconds"] = nullptr;
  descriptor["provenance"] = std::move(p);
  packageFiles.clear();
  output = sweep::jsonText(descriptor);
  return sized();
}

// The calls keyed by percentage, for the program's model.

// Runs count seeds of percent; count × 70 values go to out.
EMSCRIPTEN_KEEPALIVE void tvs_run(int percent, int set, int cut, int mutation, int sexual,
                                  const uint16_t* seeds, int count, float* out) {
  run(conditionOf(percent, set, cut, mutation, sexual), seeds, count, out);
}

// One percentage's part of stdout; its curve (mean, p05, p95: 3 × 70 values) to curve.
EMSCRIPTEN_KEEPALIVE int tvs_summarise(int percent, const float* series, int runs, int singleRun,
                                       float* curve) {
  return summarise(keyed(percent), series, runs, singleRun, curve);
}

// Generations first .. first + count - 1 of a percentage (count columns of runs values
// each); their mean, p05 and p95 go to curve[k], curve[count + k], curve[2 count + k].
EMSCRIPTEN_KEEPALIVE int tvs_summarise_generations(int percent, int first, int count,
                                                   float* columns, int runs, float* curve) {
  return summariseGenerations(keyed(percent), first, count, columns, runs, curve);
}

EMSCRIPTEN_KEEPALIVE int tvs_summary_header() { return tvs_summary_header_of(0); }
EMSCRIPTEN_KEEPALIVE int tvs_reach_header() { return tvs_reach_header_of(0); }
EMSCRIPTEN_KEEPALIVE int tvs_runs_header() { return tvs_runs_header_of(0); }

EMSCRIPTEN_KEEPALIVE int tvs_reach_row(int percent, double threshold, const float* series,
                                       int runs) {
  return reachRow(keyed(percent), threshold, series, runs);
}

EMSCRIPTEN_KEEPALIVE int tvs_runs_rows(int percent, const uint16_t* seeds, int count,
                                       const float* series) {
  return runsRows(keyed(percent), seeds, count, series);
}

// The PNG's font file, Liberation Sans, as tavrin-sim reads it.
EMSCRIPTEN_KEEPALIVE void tvs_set_font(const unsigned char* bytes, int size) {
  plotFont.assign(bytes, bytes + size);
}

// The seeds (count of them) and the reach threshold (NaN for none) of the plots drawn from
// now on: their title, description and PNG text name these, their conditions and the command
// line that gives the same bytes, as tavrin-sim's do; a count of 0 goes back to plots without
// them.
EMSCRIPTEN_KEEPALIVE void tvs_set_description(const uint16_t* seeds, int count, double reach) {
  if (count <= 0) {
    description.reset();
    return;
  }
  description = Description{{seeds, seeds + count},
                            std::isnan(reach) ? std::nullopt : std::optional<double>(reach)};
}

// The plot of count curves (percents[i] with its 3 × 70 values at curves + 210 i).
EMSCRIPTEN_KEEPALIVE int tvs_plot(const int* percents, const float* curves, int count,
                                  int runsPerPercent, int png) {
  std::vector<sweep::Condition> list;
  for (int i = 0; i < count; ++i) list.push_back(keyed(percents[i]));
  return plot(list, curves, runsPerPercent, png);
}

}  // extern "C"

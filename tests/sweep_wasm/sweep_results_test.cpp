// The panel's results from series are tavrin-sim's bytes: the same sweep put together from
// the sweep library's pieces as the panel's workers call them (a slice of seeds, a stretch of
// generations at a time) and run by the real tool, compared file by file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../sim/tool_process.h"
#include "sweep/package.h"
#include "sweep/plot.h"
#include "sweep/reach.h"
#include "sweep/runs.h"
#include "sweep/summary.h"

namespace {

// Checks each row of a table twice over: the library side simulates, summarises and formats in
// memory, the tool side turns the same row into command-line arguments, and the two outputs must
// be equal strings. The library side goes percentage by percentage, appending to text and curves
// that last for the whole test, so the order of the list decides the order of rows and curves. The
// tool runs only once that is done, and its stdout, runs, reach and plot files are then compared
// with what was gathered.
struct Case {
  const char* name;
  std::vector<int16_t> percents;
  uint16_t firstSeed;
  std::size_t seeds;
  std::optional<int16_t> cut, mutation, sexual;
  double reach;
  // Another model's settings, each with its option and value for the tool.
  std::vector<std::pair<sweep::ModelSetting, int32_t>> model = {};
  // Must say in the tool's words what `model` says in values, since the library side reads only
  // `model` and the tool only these: Fitness 1 goes with "ones", Crossover 1 with "uniform".
  std::vector<std::string> modelArgs = {};
};

// Found by gtest through argument-dependent lookup, so a failure shows the case's name rather than
// the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SweepResults : public testing::TestWithParam<Case> {};

TEST_P(SweepResults, AreTheToolsBytes) {
  const Case& c = GetParam();
  // True only for one percentage with one seed; the expected stdout then starts without the
  // summary header, and the stretch-by-stretch check is skipped.
  const bool singleRun = c.percents.size() * c.seeds == 1;
  std::vector<uint16_t> seeds;
  for (std::size_t i = 0; i < c.seeds; ++i) seeds.push_back(uint16_t(c.firstSeed + i));
  ModelRunner experiment;
  std::string summary = singleRun ? "" : sweep::summaryHeader();
  std::string reach = sweep::reachHeader();
  sweep::PlotData plot;
  plot.runsPerPercent = c.seeds;
  std::vector<sweep::PlotCurve>& curves = plot.curves;
  std::string runs = sweep::runsHeader();
  std::vector<sweep::Condition> all;
  for (const int16_t percent : c.percents) {
    // Every axis gets exactly one value, so the grid yields one condition. An override that is not
    // set adds no axis, just as its option is left off the tool's command line below.
    sweep::Grid grid{{percent}, {}};
    if (c.cut) grid.axes.push_back({sweep::ModelSetting::Cut, {*c.cut}});
    if (c.mutation) grid.axes.push_back({sweep::ModelSetting::Mutation, {*c.mutation}});
    if (c.sexual) grid.axes.push_back({sweep::ModelSetting::Sexual, {*c.sexual}});
    for (const auto& [setting, value] : c.model) grid.axes.push_back({setting, {value}});
    const std::vector<sweep::Condition> conditions = sweep::conditionsOf(grid);
    ASSERT_EQ(conditions.size(), 1u);
    const sweep::Condition& condition = conditions.front();
    all.push_back(condition);
    // One row of kGenerations values per seed, in seed order: seed i starts at i * kGenerations.
    std::vector<float> series(c.seeds * sweep::kGenerations);
    // In two slices, as workers return them.
    const std::size_t half = c.seeds / 2;
    // An odd count splits unevenly, 37 seeds into 18 and 19; a single seed leaves this slice empty
    // and the next one does all the work.
    sweep::runSeeds(experiment, condition, std::span(seeds).first(half), series.data());
    sweep::runSeeds(experiment, condition, std::span(seeds).subspan(half),
                    series.data() + half * sweep::kGenerations);
    const sweep::ConditionSummary s =
        sweep::summariseCondition(condition, series, c.seeds, singleRun);
    summary += s.text;
    curves.push_back(s.curve);
    if (!singleRun) {
      // Shared out in stretches of generations, the same text and curve.
      std::string text;
      sweep::PlotCurve curve(sweep::kGenerations);
      // First generation and count of each stretch: 0-22, 23 alone, 24-69. They must follow on
      // without a gap and cover kGenerations, or the joined text and the curve would not match the
      // whole summary.
      for (const auto& [first, count] : {std::pair{0, 23}, std::pair{23, 1}, std::pair{24, 46}}) {
        std::vector<float> columns(std::size_t(count) * c.seeds);
        sweep::gatherColumns(series, c.seeds, first, count, columns);
        text += sweep::summariseGenerations(condition, first, count, columns, c.seeds, curve);
      }
      EXPECT_EQ(text, s.text);
      for (int g = 0; g < sweep::kGenerations; ++g) {
        // Exact equality, with no tolerance, because the results are meant to agree to the byte.
        EXPECT_EQ(curve.mean[std::size_t(g)], s.curve.mean[std::size_t(g)]) << g;
        EXPECT_EQ(curve.p05[std::size_t(g)], s.curve.p05[std::size_t(g)]) << g;
        EXPECT_EQ(curve.p95[std::size_t(g)], s.curve.p95[std::size_t(g)]) << g;
      }
    }
    sweep::appendReachRow(reach, condition, c.reach,
                          sweep::summariseReach(series, c.seeds, c.reach));
    // Appended in the same two slices, lower seeds first, so the rows come out in seed order under
    // the single header.
    sweep::appendRunsRows(runs, condition, std::span(seeds).first(half), series.data());
    sweep::appendRunsRows(runs, condition, std::span(seeds).subspan(half),
                          series.data() + half * sweep::kGenerations);
  }

  tool_process::Folder folder;
  std::string percentList;
  for (const int16_t p : c.percents) {
    if (!percentList.empty()) percentList += ',';
    percentList += std::to_string(p);
  }
  // std::to_string writes six decimals, 0.75 as "0.750000", so a case's reach must need no more
  // than that for both sides to use the same number.
  std::vector<std::string> args = {"--percent",    percentList,
                                   "--seed",       std::to_string(c.firstSeed),
                                   "--replicates", std::to_string(c.seeds),
                                   "--runs",       folder / "runs.csv",
                                   "--plot",       folder / "plot.svg",
                                   "--reach",      std::to_string(c.reach),
                                   "--reach-out",  folder / "reach.csv"};
  if (c.cut) args.insert(args.end(), {"--cut", std::to_string(*c.cut)});
  if (c.mutation) args.insert(args.end(), {"--mutation", std::to_string(*c.mutation)});
  if (c.sexual) args.insert(args.end(), {"--sexual", std::to_string(*c.sexual)});
  args.insert(args.end(), c.modelArgs.begin(), c.modelArgs.end());
  // The picture carries its settings and the command made from them, however the tool was
  // given them.
  sweep::EndData end;
  // Needs every condition, so it comes after the loop, and it must come before the plot is
  // rendered below. `end` is not compared here.
  sweep::describePictures(plot, end, all, seeds, c.reach);
  const tool_process::Outcome tool = tool_process::run(args);
  ASSERT_EQ(tool.status, 0) << tool.err;

  EXPECT_EQ(summary, tool.out);
  EXPECT_EQ(runs, tool_process::readWhole(folder / "runs.csv"));
  EXPECT_EQ(reach, tool_process::readWhole(folder / "reach.csv"));
  EXPECT_EQ(sweep::renderSvg(sweep::layOutPlot(plot)),
            tool_process::readWhole(folder / "plot.svg"));
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// TwoRuns ends at seed 65535, the highest a uint16_t holds.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepResults,
    testing::Values(Case{"TwoPercentages", {0, 50}, 0, 100, {}, {}, {}, 0.9},
                    Case{"ThreePercentagesFromASeed", {90, 10, 33}, 40000, 37, {}, {}, {}, 0.75},
                    Case{"Overrides", {20, 70}, 7, 25, int16_t(5), int16_t(2), int16_t(-3), 0.5},
                    Case{"TwoRuns", {40}, 65534, 2, {}, {}, {}, 0.6},
                    Case{"OneRunIsItsSeries", {60}, 123, 1, {}, {}, {}, 0.8},
                    Case{"AnotherModel",
                         {10, 90},
                         77,
                         30,
                         int16_t(5),
                         int16_t(1),
                         {},
                         0.6,
                         {{sweep::ModelSetting::Population, 57},
                          {sweep::ModelSetting::Genes, 40},
                          {sweep::ModelSetting::Fitness, 1},
                          {sweep::ModelSetting::Crossover, 1}},
                         {"--population", "57", "--genes", "40", "--fitness", "ones", "--crossover",
                          "uniform"}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

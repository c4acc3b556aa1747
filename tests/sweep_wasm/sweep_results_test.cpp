// The panel's results from series are tavrin-sim's bytes: the same sweep run through
// sweep_results and through the real tool, compared file by file.
#include "sweep_results.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../sim/tool_process.h"

namespace {

struct Case {
  const char* name;
  std::vector<int16_t> percents;
  uint16_t firstSeed;
  std::size_t seeds;
  sweep::Overrides overrides;
  double reach;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SweepResults : public testing::TestWithParam<Case> {};

TEST_P(SweepResults, AreTheToolsBytes) {
  const Case& c = GetParam();
  const bool singleRun = c.percents.size() * c.seeds == 1;
  std::vector<uint16_t> seeds;
  for (std::size_t i = 0; i < c.seeds; ++i) seeds.push_back(uint16_t(c.firstSeed + i));
  Experiment experiment;
  std::vector<std::string> parts, reachRows;
  std::vector<sweep::PlotCurve> curves;
  std::string runs = sweep_results::runsHeader();
  for (const int16_t percent : c.percents) {
    std::vector<float> series(c.seeds * sweep::kGenerations);
    // In two slices, as workers return them.
    const std::size_t half = c.seeds / 2;
    sweep::runSeeds(experiment, percent, c.overrides, std::span(seeds).first(half), series.data());
    sweep::runSeeds(experiment, percent, c.overrides, std::span(seeds).subspan(half),
                    series.data() + half * sweep::kGenerations);
    const sweep_results::PercentSummary s =
        sweep_results::summarisePercent(percent, series, c.seeds, singleRun);
    parts.push_back(s.text);
    curves.push_back(s.curve);
    if (!singleRun) {
      // Shared out in stretches of generations, the same text and curve.
      std::string text;
      sweep::PlotCurve curve;
      for (const auto& [first, count] : {std::pair{0, 23}, std::pair{23, 1}, std::pair{24, 46}}) {
        std::vector<float> columns(std::size_t(count) * c.seeds);
        for (int k = 0; k < count; ++k)
          for (std::size_t i = 0; i < c.seeds; ++i)
            columns[std::size_t(k) * c.seeds + i] =
                series[i * sweep::kGenerations + std::size_t(first + k)];
        text += sweep_results::summariseGenerations(percent, first, count, columns, c.seeds, curve);
      }
      EXPECT_EQ(text, s.text);
      EXPECT_EQ(sweep::renderSvg(sweep_results::plot({curve}, c.seeds)),
                sweep::renderSvg(sweep_results::plot({s.curve}, c.seeds)));
    }
    reachRows.push_back(sweep_results::reachRow(percent, c.reach, series, c.seeds));
    runs += sweep_results::runsRows(percent, std::span(seeds).first(half),
                                    std::span(series).first(half * sweep::kGenerations));
    runs += sweep_results::runsRows(percent, std::span(seeds).subspan(half),
                                    std::span(series).subspan(half * sweep::kGenerations));
  }

  tool_process::Folder folder;
  std::string percentList;
  for (const int16_t p : c.percents) {
    if (!percentList.empty()) percentList += ',';
    percentList += std::to_string(p);
  }
  std::vector<std::string> args = {"--percent",    percentList,
                                   "--seed",       std::to_string(c.firstSeed),
                                   "--replicates", std::to_string(c.seeds),
                                   "--runs",       folder / "runs.csv",
                                   "--plot",       folder / "plot.svg",
                                   "--reach",      std::to_string(c.reach),
                                   "--reach-out",  folder / "reach.csv"};
  if (c.overrides.cut) args.insert(args.end(), {"--cut", std::to_string(*c.overrides.cut)});
  if (c.overrides.mutation)
    args.insert(args.end(), {"--mutation", std::to_string(*c.overrides.mutation)});
  if (c.overrides.sexual)
    args.insert(args.end(), {"--sexual", std::to_string(*c.overrides.sexual)});
  const tool_process::Outcome tool = tool_process::run(args);
  ASSERT_EQ(tool.status, 0) << tool.err;

  EXPECT_EQ(sweep_results::summaryCsv(parts, singleRun), tool.out);
  EXPECT_EQ(runs, tool_process::readWhole(folder / "runs.csv"));
  EXPECT_EQ(sweep_results::reachCsv(reachRows), tool_process::readWhole(folder / "reach.csv"));
  EXPECT_EQ(sweep::renderSvg(sweep_results::plot(curves, c.seeds)),
            tool_process::readWhole(folder / "plot.svg"));
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepResults,
    testing::Values(Case{"TwoPercentages", {0, 50}, 0, 100, {}, 0.9},
                    Case{"ThreePercentagesFromASeed", {90, 10, 33}, 40000, 37, {}, 0.75},
                    Case{"Overrides", {20, 70}, 7, 25, {int16_t(5), int16_t(2), int16_t(-3)}, 0.5},
                    Case{"TwoRuns", {40}, 65534, 2, {}, 0.6},
                    Case{"OneRunIsItsSeries", {60}, 123, 1, {}, 0.8}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

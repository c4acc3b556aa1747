// The sweep library: the t quantile, the percentile rule, one generation's summary, reach
// times, the CSV text and the picture's SVG.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "sweep/condition.h"
#include "sweep/joined_thread.h"
#include "sweep/plot.h"
#include "sweep/reach.h"
#include "sweep/stats.h"
#include "sweep/summary.h"
#include "sweep/sweep.h"

namespace {

// Holds the sweep library to answers reached another way: worked numbers, a whole sort, nested
// loops, a binomial sum and direct model runs. The statistics are called directly on small
// vectors, while the sweep tests build a Request and pass sweep::run an Output that gathers the
// text and runs it is handed. Recorder is the plain Output, and its subclasses throw, keep the
// runs in their own storage or ask for a stop. Results from one thread are the yardstick for
// several. The SVG is judged by parsing it with libxml2.
TEST(SweepStats, StudentQuantileMatchesTables) {
  // t(0.975, df) to twelve significant digits: published tables, and for 1000 and 65535
  // the Cornish-Fisher expansion, which is that exact there.
  const struct {
    int df;
    double t;
  } cases[] = {{1, 12.706204736175},   {2, 4.302652729696},    {3, 3.182446305284},
               {4, 2.776445105198},    {5, 2.570581835637},    {9, 2.262157162799},
               {10, 2.228138851986},   {30, 2.042272456301},   {100, 1.983971518523},
               {1000, 1.962339080826}, {65535, 1.960000183736}};
  // The tolerance is relative, as the quantiles differ in size: about 1.3e-9 for df 1, but 2e-10
  // for df 65535.
  for (const auto& c : cases) EXPECT_NEAR(sweep::studentT975(c.df), c.t, 1e-10 * c.t) << c.df;
}

TEST(SweepStats, PercentilesInterpolateBetweenNearestRanks) {
  const std::vector<double> sorted{1, 2, 3, 4};
  // The place in the sorted values is p * (n - 1), counted from 0. For p = 0.95 that is 2.85, so
  // the result lies 0.85 of the way from 3 to 4. At p = 1 the place is 3, the last value, with no
  // next one to interpolate towards.
  const struct {
    double p, value;
  } cases[] = {{0, 1}, {0.05, 1.15}, {0.25, 1.75}, {0.5, 2.5}, {0.95, 3.85}, {1, 4}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(sweep::percentileOfSorted(sorted, c.p), c.value) << c.p;
  // With one value the place is 0 whatever p is, so the value itself comes back.
  const std::vector<double> one{0.25};
  EXPECT_EQ(sweep::percentileOfSorted(one, 0.95), 0.25);
}

TEST(SweepStats, GenerationSummary) {
  std::vector<float> values{4, 1, 3, 2};  // unsorted on purpose
  // The caller supplies the t quantile, here for runs - 1 = 3 degrees of freedom.
  const sweep::GenerationSummary s = sweep::summariseGeneration(values, sweep::studentT975(3));
  EXPECT_EQ(s.runs, 4u);
  EXPECT_DOUBLE_EQ(s.mean, 2.5);
  // An ASSERT, because the lines below dereference these optionals, and an EXPECT would carry on
  // into empty ones.
  ASSERT_TRUE(s.sd && s.ciLow && s.ciHigh);
  // The squared deviations sum to 2.25 + 0.25 + 0.25 + 2.25 = 5, and dividing by n - 1 = 3 gives
  // sqrt(5 / 3). The 2 that divides sd below is sqrt(4), the root of the number of runs.
  EXPECT_NEAR(*s.sd, 1.290994448735806, 1e-15);
  // 2.5 -+ t(0.975, 3) * sd / 2
  EXPECT_NEAR(*s.ciLow, 2.5 - 3.182446305284263 * 1.290994448735806 / 2, 1e-12);
  EXPECT_NEAR(*s.ciHigh, 2.5 + 3.182446305284263 * 1.290994448735806 / 2, 1e-12);
  EXPECT_DOUBLE_EQ(s.p05, 1.15);
  EXPECT_DOUBLE_EQ(s.median, 2.5);
  EXPECT_DOUBLE_EQ(s.p95, 3.85);
  EXPECT_EQ(s.min, 1);
  EXPECT_EQ(s.max, 4);

  std::vector<float> single{0.75f};
  // One run has no spread, so sd and both interval ends must be unset, and the quantile passed as
  // 0 has no effect on what is checked.
  const sweep::GenerationSummary one = sweep::summariseGeneration(single, 0);
  EXPECT_EQ(one.mean, 0.75);
  EXPECT_FALSE(one.sd || one.ciLow || one.ciHigh);
  EXPECT_EQ(one.p05, 0.75);
  EXPECT_EQ(one.p95, 0.75);
  std::string row;
  sweep::appendSummaryRow(row, sweep::plotCondition(7), 3, one);
  // The three unset values become empty fields, not zeros, so the columns after them keep their
  // places.
  EXPECT_EQ(row, "7,3,1,0.75,,,,0.75,0.75,0.75,0.75,0.75\n");
}

// The ends and percentiles found by selection against those of a whole sort: sizes about
// the ranks' edges (where a percentile's rank and the next meet or reach the end), ties,
// values in order and reversed.
TEST(SweepStats, GenerationSummaryMatchesASortedCopy) {
  // Around n = 21 the 5% place crosses a whole rank: 0.05 * 19 = 0.95 for 20 values, exactly 1 for
  // 21 and 1.05 for 22. The same happens at 41 (place 2) and 101 (place 5).
  const std::size_t sizes[] = {1,  2,  3,  4,  5,  6,   7,   19,   20,
                               21, 22, 39, 40, 41, 100, 101, 1000, 16384};
  // A fixed start makes the values the same on each execution, so a failure's n and kind are
  // enough to repeat it. The unsigned arithmetic wraps modulo 2^32 by definition.
  uint32_t state = 12345;
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (const std::size_t n : sizes)
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<float> values(n);
      for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
          // The shift leaves 24 bits, which a float holds exactly, so the division gives values
          // from 0 up to but not including 1.
          case 0: values[i] = float(next() >> 8) / float(1 << 24); break;  // distinct
          // Three bits remain, so there are just eight possible values, 0 to 0.875.
          case 1: values[i] = float(next() >> 29) / 8; break;              // many ties
          case 2: values[i] = float(i) / float(n); break;                  // ascending
          default: values[i] = float(n - i) / float(n); break;             // descending
        }
      }
      // The copy must be taken before the call, which may reorder the values it is given.
      std::vector<float> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      const sweep::GenerationSummary s = sweep::summariseGeneration(values, 0);
      const std::span<const float> ranked(sorted);
      const std::string what = "n " + std::to_string(n) + ", kind " + std::to_string(kind);
      EXPECT_EQ(s.min, sorted.front()) << what;
      EXPECT_EQ(s.max, sorted.back()) << what;
      // Compared exactly, without a tolerance: selection must pick the same two neighbours as the
      // sort and interpolate them with the same rounding.
      EXPECT_EQ(s.p05, sweep::percentileOfSorted(ranked, 0.05)) << what;
      EXPECT_EQ(s.median, sweep::percentileOfSorted(ranked, 0.5)) << what;
      EXPECT_EQ(s.p95, sweep::percentileOfSorted(ranked, 0.95)) << what;
      // Sorting both sides shows whether a value was lost, doubled or changed while the summary
      // selected its ranks.
      std::sort(values.begin(), values.end());
      EXPECT_EQ(values, sorted) << what << ": the values are only reordered";
    }
}

TEST(SweepStats, ReachCountsRunsAndFirstGenerations) {
  // Four runs: reaching 0.9 first at generations 5, 10 and 30, and one never.
  std::vector<float> series(4 * sweep::kGenerations, 0.5f);
  const int firsts[] = {5, 10, 30};
  // Run r's generation g lies at r * kGenerations + g. The added 0.001 matters, because 0.9f is
  // slightly less than the double 0.9 and would not count as reaching it.
  for (int r = 0; r < 3; ++r)
    for (int g = firsts[r]; g < sweep::kGenerations; ++g)
      series[std::size_t(r) * sweep::kGenerations + std::size_t(g)] = 0.9f + 0.001f;
  // The fourth run ends just under the threshold and must still count as never reaching it.
  series[3 * std::size_t(sweep::kGenerations) + 69] = 0.89f;
  const sweep::ReachSummary r = sweep::summariseReach(series, 4, 0.9);
  EXPECT_EQ(r.runs, 4u);
  EXPECT_EQ(r.reached, 3u);
  // The quartiles cover the three runs that reached 0.9. For 5, 10 and 30 the places are 0.5, 1
  // and 1.5, giving 7.5, 10 and 20.
  EXPECT_EQ(r.q1, 7.5);
  EXPECT_EQ(r.median, 10);
  EXPECT_EQ(r.q3, 20);
  std::string text;
  sweep::appendReachRow(text, sweep::plotCondition(50), 0.9, r);
  // 0.75 is the share of runs that reached the threshold, 3 of 4.
  EXPECT_EQ(text, "50,0.9,4,3,0.75,7.5,10,20\n");

  // The highest value in the series is about 0.901, so no run reaches 0.95. The share is then
  // written as 0, but the quartiles are left empty.
  const sweep::ReachSummary none = sweep::summariseReach(series, 4, 0.95);
  EXPECT_EQ(none.reached, 0u);
  text.clear();
  sweep::appendReachRow(text, sweep::plotCondition(50), 0.95, none);
  EXPECT_EQ(text, "50,0.95,4,0,0,,,\n");
}

TEST(SweepConditions, GridCrossesEveryGivenSettingAndTheRestFollowThePercentage) {
  struct Case {
    std::vector<int16_t> percents, cuts, mutations, sexuals;  // empty: not given
  };
  const Case cases[] = {
      {{50}, {}, {}, {}},
      {{0, 99, 5}, {}, {}, {}},
      {{10, 20}, {0, 99}, {}, {}},
      {{10}, {}, {1, 2, 3}, {100}},
      {{7, 3}, {4, 5}, {0, 100}, {-3, 40, 32767}},
  };
  // An empty list becomes a list of one, the plot's own value, so its loop below runs once instead
  // of dropping the conditions.
  const auto orPlot = [](const std::vector<int16_t>& given, int16_t plot) {
    return given.empty() ? std::vector<int16_t>{plot} : given;
  };
  for (const Case& c : cases) {
    sweep::Grid grid{c.percents, {}};
    // The axes are added even when their lists are empty, so conditionsOf must treat an empty axis
    // as a setting not given.
    grid.axes.push_back({sweep::ModelSetting::Cut, {c.cuts.begin(), c.cuts.end()}});
    grid.axes.push_back({sweep::ModelSetting::Mutation, {c.mutations.begin(), c.mutations.end()}});
    grid.axes.push_back({sweep::ModelSetting::Sexual, {c.sexuals.begin(), c.sexuals.end()}});
    // Nested loops in the axes' order, the last changing fastest.
    std::vector<sweep::Condition> expected;
    // Unset settings follow the percentage: cut is 3 + p / 5 in whole numbers (22 for 99, 4 for
    // 7), mutation is 0 and sexual is p itself.
    for (const int16_t p : c.percents)
      for (const int16_t cut : orPlot(c.cuts, int16_t(3 + p / 5)))
        for (const int16_t mutation : orPlot(c.mutations, 0))
          for (const int16_t sexual : orPlot(c.sexuals, p))
            expected.push_back({p, Model().set({cut, mutation, sexual})});
    const std::vector<sweep::Condition> got = sweep::conditionsOf(grid);
    // The loop below indexes both lists by got's size, so a difference in length has to end the
    // test here.
    ASSERT_EQ(got.size(), expected.size()) << c.percents.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].percent, expected[i].percent) << i;
      EXPECT_EQ(got[i].model, expected[i].model) << i;
    }
  }
}

// Keeps what a sweep hands on, and refuses the summary from its n-th part on.
class Recorder : public sweep::Output {
 public:
  // summaries_ starts at 0 and only rises, so the default of -1 never matches and nothing is
  // refused.
  explicit Recorder(int refuseFrom = -1) : refuseFrom_(refuseFrom) {}
  bool summary(std::string_view text) override {
    // A refusal leaves the counter where it is, so later calls are refused too, and the refused
    // text is not kept.
    if (summaries_ == refuseFrom_) return false;
    ++summaries_;
    summaryText += text;
    return true;
  }
  bool runs(std::string_view text) override { return runsText += text, true; }
  void progress(std::size_t done, std::size_t total) override {
    EXPECT_LE(done, total);
    // Progress may repeat a count but not go back. Keeper::stopped reads lastDone, so it has to be
    // stored here.
    EXPECT_GE(done, lastDone);
    lastDone = done;
  }
  std::string summaryText, runsText;
  std::size_t lastDone = 0;

 private:
  int refuseFrom_;
  int summaries_ = 0;
};

TEST(SweepRun, SameResultsOnAnyThreadsAndStopsWhereTheOutputRefuses) {
  sweep::Request request;
  for (const int16_t p : {int16_t(0), int16_t(45), int16_t(99)})
    request.conditions.push_back(sweep::plotCondition(p));
  for (uint16_t s = 500; s < 700; ++s) request.seeds.push_back(s);
  request.runsTable = true;
  request.reach = 0.85;
  request.plot = true;
  request.threads = 1;
  Recorder one;
  const sweep::Results fromOne = sweep::run(request, one);
  ASSERT_TRUE(fromOne.complete);
  // Three conditions of 200 seeds make 600 runs, and the last progress call must have reported
  // them all.
  EXPECT_EQ(one.lastDone, 3u * 200);
  // 200 runs do not divide evenly among 7 threads, yet the text, its order and the tables must
  // equal those from one thread.
  request.threads = 7;
  Recorder seven;
  const sweep::Results fromSeven = sweep::run(request, seven);
  ASSERT_TRUE(fromSeven.complete);
  EXPECT_EQ(seven.summaryText, one.summaryText);
  EXPECT_EQ(seven.runsText, one.runsText);
  EXPECT_EQ(fromSeven.reachTable, fromOne.reachTable);
  EXPECT_EQ(sweep::renderSvg(sweep::layOutPlot(fromSeven.plot)),
            sweep::renderSvg(sweep::layOutPlot(fromOne.plot)));
  // One header and a line per run and generation: 1 + 3 * 200 * 70 = 42001.
  EXPECT_EQ(std::count(one.runsText.begin(), one.runsText.end(), '\n'), 1 + 3 * 200 * 70);

  // The header and the first condition's part are taken; the second is refused: no more.
  Recorder refusing(2);
  const sweep::Results stopped = sweep::run(request, refusing);
  EXPECT_FALSE(stopped.complete);
  // The header and 70 generations of the first condition. The runs table below stops after the
  // same condition, with 200 * 70 lines under its header.
  EXPECT_EQ(std::count(refusing.summaryText.begin(), refusing.summaryText.end(), '\n'), 1 + 70);
  EXPECT_EQ(std::count(refusing.runsText.begin(), refusing.runsText.end(), '\n'), 1 + 200 * 70);
}

// What a thread of the sweep throws (memory run out) is thrown again on the caller, where the
// tool ends in one line and the module raises MemoryError, instead of ending the program: the
// means handed on beside the summary, the next condition read ahead, a thread of its own.
class ThrowingMeans : public Recorder {
 public:
  bool means(const sweep::Condition&, std::span<const float>) override { throw std::bad_alloc(); }
};

class ThrowingSource : public sweep::SeriesSource {
 public:
  bool fill(std::size_t condition, std::span<float> series, std::string&) override {
    // Condition 0 is filled normally, so the throw comes from a later fill, the one made with
    // readAhead set.
    if (condition == 1) throw std::bad_alloc();
    std::fill(series.begin(), series.end(), 0.5f);
    return true;
  }
};

TEST(SweepRun, WhatItsThreadsThrowIsThrownToTheCaller) {
  sweep::Request request;
  for (const int16_t p : {int16_t(0), int16_t(50), int16_t(99)})
    request.conditions.push_back(sweep::plotCondition(p));
  for (uint16_t s = 0; s < 64; ++s) request.seeds.push_back(s);
  request.threads = 3;
  ThrowingMeans means;
  EXPECT_THROW(sweep::run(request, means), std::bad_alloc);
  Recorder recorder;
  ThrowingSource source;
  request.readAhead = true;
  EXPECT_THROW(sweep::run(request, recorder, &source), std::bad_alloc);

  // join() rethrows what the thread threw, but once: a second join() finds nothing left to throw.
  sweep::JoinedThread thread([] { throw std::runtime_error("out"); });
  EXPECT_THROW(thread.join(), std::runtime_error);
  EXPECT_NO_THROW(thread.join());
  {
    // Destroyed without join(), the thread's exception has to be dropped, since one leaving a
    // destructor would end the program. Reaching the end of this block is the check.
    const sweep::JoinedThread unjoined([] { throw std::bad_alloc(); });
  }
}

// Keeps every run where it says, and asks the sweep to stop once `stopAt` runs are done.
class Keeper : public Recorder {
 public:
  Keeper(std::size_t conditions, std::size_t perCondition, std::size_t stopAt)
      : held(conditions * perCondition), perCondition_(perCondition), stopAt_(stopAt) {}
  bool stopped() override { return lastDone >= stopAt_; }
  // held gets its full size in the constructor and is not resized, so the pointers given out here
  // stay valid for the whole sweep.
  float* seriesOf(std::size_t condition) override { return &held[condition * perCondition_]; }
  bool means(const sweep::Condition&, std::span<const float> series) override {
    // The number of earlier calls serves as the condition's index, so this also checks that
    // conditions arrive in order and that the series is held's own memory, not a copy.
    const std::size_t condition = ranConditions.size();
    EXPECT_EQ(series.data(), &held[condition * perCondition_]);
    ranConditions.push_back(condition);
    return true;
  }
  std::vector<float> held;
  std::vector<std::size_t> ranConditions;

 private:
  std::size_t perCondition_, stopAt_;
};

TEST(SweepRun, KeepsEveryRunWhereTheOutputSaysAndStopsWhenAsked) {
  sweep::Request request;
  for (const int16_t p : {int16_t(10), int16_t(60)})
    request.conditions.push_back(sweep::plotCondition(p));
  for (uint16_t s = 0; s < 300; ++s) request.seeds.push_back(s);
  request.threads = 3;
  Recorder plain;
  ASSERT_TRUE(sweep::run(request, plain).complete);
  // The largest std::size_t is a stop count that is never reached, so this sweep runs to its end.
  Keeper keeper(2, 300 * 70, ~std::size_t(0));
  ASSERT_TRUE(sweep::run(request, keeper).complete);
  EXPECT_EQ(keeper.summaryText, plain.summaryText);
  EXPECT_EQ(keeper.ranConditions, (std::vector<std::size_t>{0, 1}));
  ModelRunner runner;
  for (const std::size_t c : {0u, 1u})
    for (const uint16_t s : {uint16_t(0), uint16_t(131), uint16_t(299)}) {
      // Each run is repeated on its own. Seeds here equal their positions, so condition 1 with
      // seed 131 starts at (300 + 131) * 70 = 30170 in held.
      float series[70];
      runner.run(request.conditions[c].model, s, series);
      EXPECT_TRUE(std::equal(series, series + 70, &keeper.held[(c * 300 + s) * 70])) << c << s;
    }

  // Stopped as soon as the first condition's runs are counted: the second never runs.
  Keeper stopping(2, 300 * 70, 1);
  const sweep::Results stopped = sweep::run(request, stopping);
  EXPECT_FALSE(stopped.complete);
  // means() was not called even for the first condition, although some or all of its runs were
  // done.
  EXPECT_TRUE(stopping.ranConditions.empty());
  EXPECT_LE(stopping.lastDone, 300u);
  // held starts out as zeros, so a run of the second condition written there would show.
  EXPECT_TRUE(std::all_of(stopping.held.begin() + 300 * 70, stopping.held.end(),
                          [](float v) { return v == 0; }));
}

// Walks the siblings in the loop and their children by recursion, and a null node counts as 0. The
// type is tested first because nodes other than elements can carry names as well.
int countElements(xmlNode* node, const char* name) {
  int n = 0;
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0) ++n;
    n += countElements(node->children, name);
  }
  return n;
}

TEST(SweepPlot, SvgIsWellFormedWithOnePathPerPercentage) {
  for (const std::size_t curves : {1u, 3u, 8u, 9u, 100u}) {
    sweep::PlotData data;
    data.runsPerPercent = 5;
    for (std::size_t i = 0; i < curves; ++i) {
      sweep::PlotCurve c(sweep::kGenerations);
      c.percent = int16_t(i);
      for (std::size_t g = 0; g < std::size_t(sweep::kGenerations); ++g) {
        // The mean climbs from 0.5 to about 0.845, so the band of 0.1 on either side stays between
        // 0 and 1.
        c.mean[g] = 0.5f + 0.005f * float(g);
        c.p05[g] = c.mean[g] - 0.1f;
        c.p95[g] = c.mean[g] + 0.1f;
      }
      data.curves.push_back(c);
    }
    const std::string svg = sweep::renderSvg(sweep::layOutPlot(data));
    // NONET keeps the parser off the network, and the file name serves merely as the document's
    // label.
    xmlDoc* doc = xmlReadMemory(svg.data(), int(svg.size()), "plot.svg", nullptr, XML_PARSE_NONET);
    // The parser returns null for text that is not well-formed, and the root could not be read
    // then.
    ASSERT_NE(doc, nullptr) << curves;
    xmlNode* root = xmlDocGetRootElement(doc);
    EXPECT_EQ(xmlStrcmp(root->name, BAD_CAST "svg"), 0);
    // Only curves may be drawn as path elements, so bands, axes and legend must use others for
    // this count to hold.
    EXPECT_EQ(countElements(root, "path"), int(curves));
    xmlFreeDoc(doc);
    // The angle brackets tie each label to an element's entire text, so 170 would not pass for 70.
    for (const char* text :
         {">Generations<", ">Mean Fitness<", ">0.0<", ">1.0<", ">70<", ">Sexual %<"})
      EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}

// The median's interval rank against the binomial distribution summed here in logarithms:
// the largest k with P(Binomial(n, 1/2) < k) <= 0.025, and textbook values.
TEST(MedianInterval, RankIsTheBinomialsAsSummedHere) {
  // For n = 5, P(B < 1) is 1/32 = 0.03125, already above 0.025, so the rank stays at its floor of
  // 1. For n = 9, P(B < 2) is 10/512 = 0.0195, which allows 2, while 9/256 = 0.035 for n = 8 does
  // not.
  const std::pair<std::size_t, std::size_t> known[] = {
      {1, 1}, {5, 1}, {6, 1}, {8, 1}, {9, 2}, {10, 2}, {20, 6}, {100, 40}, {1000, 469}};
  for (const auto& [n, k] : known) EXPECT_EQ(sweep::medianIntervalRank(n), k) << n;
  for (std::size_t n = 6; n <= 66000; n += n < 300 ? 1 : 97) {
    double below = 0;  // P(B < k) for the k reached
    std::size_t k = 0;
    for (;; ++k) {
      // Working in logarithms avoids binomial coefficients too large for a double. For large n the
      // first terms underflow to 0, which adds nothing and lets the loop go on.
      const double p = std::exp(std::lgamma(double(n) + 1) - std::lgamma(double(k) + 1) -
                                std::lgamma(double(n - k) + 1) - double(n) * std::log(2.0));
      // Tested before adding, so below remains P(B < k) for the k at which the loop stops.
      if (below + p > 0.025) break;
      below += p;
    }
    // k is now the largest with P(B < k) <= 0.025; none of these n lies within rounding.
    EXPECT_EQ(sweep::medianIntervalRank(n), std::max<std::size_t>(k, 1)) << n;
  }
}

}  // namespace

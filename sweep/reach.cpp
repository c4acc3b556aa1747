// Reach times of a condition's runs.
#include "sweep/reach.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sweep/csv.h"
#include "sweep/stats.h"

namespace sweep {

// Finds the first generation at which each run of a condition comes to a threshold, then reduces
// those generations to quartiles and an interval of ranks around the median. Runs that never get
// there count in runs but not in the quartiles, which stay empty if no run does and are then
// written as blank CSV fields.
std::optional<int> firstReaching(const float* series, int generations, double threshold) {
  const float* hit =
      std::find_if(series, series + generations, [&](float v) { return double(v) >= threshold; });
  if (hit == series + generations) return std::nullopt;
  return int(hit - series);
}

ReachSummary summariseReach(std::span<const float> series, std::size_t runs, double threshold,
                            int generations) {
  ReachSummary r;
  r.runs = runs;
  std::vector<double> firsts;
  for (std::size_t i = 0; i < runs; ++i) {
    if (const std::optional<int> first =
            firstReaching(series.data() + i * std::size_t(generations), generations, threshold))
      firsts.push_back(double(*first));
  }
  r.reached = firsts.size();
  if (!firsts.empty()) {
    std::sort(firsts.begin(), firsts.end());
    r.q1 = percentileOfSorted(std::span<const double>(firsts), 0.25);
    r.median = percentileOfSorted(std::span<const double>(firsts), 0.5);
    r.q3 = percentileOfSorted(std::span<const double>(firsts), 0.75);
    // k counts from 1 at both ends. For 10 values it is 2, so the interval runs from firsts[1] to
    // firsts[8].
    const std::size_t k = medianIntervalRank(firsts.size());
    r.medianLow = firsts[k - 1];
    r.medianHigh = firsts[firsts.size() - k];
  }
  return r;
}

std::size_t medianIntervalRank(std::size_t n) {
  // With 5 values P(B = 0) is 1/32, already above 0.025, so only the extremes are left to give.
  if (n < 6) return 1;
  // P(B = j) kept as term * 2^exponent, so that 2^-n underflows for no n the seeds allow;
  // ldexp scales exactly.
  double term = 1, below = 0;  // below: P(B < j) at the start of step j
  long long exponent = -(long long)n;
  std::size_t k = 1;
  for (std::size_t j = 0; j < n; ++j) {
    // The clamp keeps the cast to int in range; ldexp gives 0 at that exponent anyway.
    const double probability = std::ldexp(term, int(std::max<long long>(exponent, -2000)));
    if (below + probability > 0.025) break;  // that is P(B < j + 1)
    below += probability;
    k = j + 1;
    term *= double(n - j) / double(j + 1);
    // Moves term's power of two into exponent, which leaves term in [1, 2) and the product
    // unchanged.
    const int e = std::ilogb(term);
    term = std::ldexp(term, -e);
    exponent += e;
  }
  return k;
}

std::string reachHeader(uint16_t columns) {
  return conditionColumns(columns) +
         ",threshold,runs,reached,share,first_q1,first_median,first_q3\n";
}

void appendReachRow(std::string& out, const Condition& condition, double threshold,
                    const ReachSummary& r) {
  appendConditionKey(out, condition);
  out += ',';
  appendNumber(out, threshold);
  out += ',';
  appendInteger(out, (long long)r.runs);
  out += ',';
  appendInteger(out, (long long)r.reached);
  out += ',';
  appendNumber(out, double(r.reached) / double(r.runs));
  for (const auto& value : {r.q1, r.median, r.q3}) {
    out += ',';
    if (value) appendNumber(out, *value);
  }
  out += '\n';
}

}  // namespace sweep

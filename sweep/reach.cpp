// Reach times of a condition's runs.
#include "sweep/reach.h"

#include <algorithm>
#include <vector>

#include "sweep/csv.h"
#include "sweep/stats.h"

namespace sweep {

ReachSummary summariseReach(std::span<const float> series, std::size_t runs, double threshold,
                            int generations) {
  ReachSummary r;
  r.runs = runs;
  std::vector<double> firsts;
  for (std::size_t i = 0; i < runs; ++i) {
    const float* s = series.data() + i * std::size_t(generations);
    const float* hit =
        std::find_if(s, s + generations, [&](float v) { return double(v) >= threshold; });
    if (hit != s + generations) firsts.push_back(double(hit - s));
  }
  r.reached = firsts.size();
  if (!firsts.empty()) {
    std::sort(firsts.begin(), firsts.end());
    r.q1 = percentileOfSorted(std::span<const double>(firsts), 0.25);
    r.median = percentileOfSorted(std::span<const double>(firsts), 0.5);
    r.q3 = percentileOfSorted(std::span<const double>(firsts), 0.75);
  }
  return r;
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

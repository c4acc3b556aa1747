// Running slices of a sweep and writing its CSV text.
#include "sweep.h"

#include <algorithm>
#include <cstdio>

namespace sweep {

// Each setting is resolved on its own, and a set value of 0 still counts as set. With percent 20
// and only mutation given, the cut stays at 3 + 20 / 5 = 7 and the sexual share at 20.
ExperimentSettings settingsFor(int16_t percent, const Overrides& overrides) {
  const ExperimentSettings plot = plotSettings(percent);
  return {overrides.cut.value_or(plot.selectionCut),
          overrides.mutation.value_or(plot.mutationPercent),
          overrides.sexual.value_or(plot.sexualPercent)};
}

// The caller provides room for seeds.size() * kGenerations floats. One Experiment serves the whole
// slice, so it is seeded anew before each run; at 70 generations the second seed's series starts
// at out[70].
void runSeeds(Experiment& experiment, int16_t percent, const Overrides& overrides,
              std::span<const uint16_t> seeds, float* out) {
  const ExperimentSettings settings = settingsFor(percent, overrides);
  float series[kGenerationCount];
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    experiment.seed(seeds[i]);
    experiment.run(series, settings);
    std::copy(std::begin(series), std::end(series), out + i * kGenerations);
  }
}

// The longest text %.9g makes, such as -1.23456789e-308, has 16 characters, so the buffer never
// truncates and n is the length really written.
void appendNumber(std::string& out, double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.9g", value);
  out.append(buffer, std::size_t(n));
}

namespace {

void appendInteger(std::string& out, long long value) {
  char buffer[24];
  const int n = std::snprintf(buffer, sizeof buffer, "%lld", value);
  out.append(buffer, std::size_t(n));
}

// An empty value writes nothing; the caller's commas still stand, so the later columns keep their
// places.
void appendOptional(std::string& out, const std::optional<double>& value) {
  if (value) appendNumber(out, *value);
}

}  // namespace

void appendSeriesCsv(std::string& out, const float* series) {
  out += "generation,mean_fitness\n";
  for (int g = 0; g < kGenerations; ++g) {
    appendInteger(out, g);
    out += ',';
    appendNumber(out, series[g]);
    out += '\n';
  }
}

void appendRunsHeader(std::string& out) { out += "percent,seed,generation,mean_fitness\n"; }

// The prefix is formatted once per run because only the generation and value change within it. Its
// longest form, "-32768,65535,", is 13 characters and fits with the terminator. series is laid out
// as runSeeds fills it, in the order of seeds.
void appendRunsRows(std::string& out, int16_t percent, std::span<const uint16_t> seeds,
                    const float* series) {
  char prefix[16];
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const int prefixLength =
        std::snprintf(prefix, sizeof prefix, "%d,%u,", percent, unsigned(seeds[i]));
    for (int g = 0; g < kGenerations; ++g) {
      out.append(prefix, std::size_t(prefixLength));
      appendInteger(out, g);
      out += ',';
      appendNumber(out, series[i * kGenerations + g]);
      out += '\n';
    }
  }
}

void appendSummaryHeader(std::string& out) {
  out += "percent,generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max\n";
}

// The fields must stay in the order appendSummaryHeader names them.
void appendSummaryRow(std::string& out, int16_t percent, int generation,
                      const GenerationSummary& s) {
  appendInteger(out, percent);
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

// series holds runs blocks of kGenerations values, one after another. The quartiles cover only the
// runs that reach the threshold: if three runs first reach it at 12, never and 8, reached is 2 and
// the quartiles come from 8 and 12.
ReachSummary summariseReach(std::span<const float> series, std::size_t runs, double threshold) {
  ReachSummary r;
  r.runs = runs;
  std::vector<double> firsts;
  for (std::size_t i = 0; i < runs; ++i) {
    const float* s = series.data() + i * kGenerations;
    const float* hit =
        std::find_if(s, s + kGenerations, [&](float v) { return double(v) >= threshold; });
    // The offset into the run is the generation itself, 0 when the first value already reaches the
    // threshold; a run that never does leaves hit at the end.
    if (hit != s + kGenerations) firsts.push_back(double(hit - s));
  }
  r.reached = firsts.size();
  if (!firsts.empty()) {
    // The hits were gathered in run order, and percentileOfSorted needs them ascending.
    std::sort(firsts.begin(), firsts.end());
    r.q1 = percentileOfSorted(std::span<const double>(firsts), 0.25);
    r.median = percentileOfSorted(std::span<const double>(firsts), 0.5);
    r.q3 = percentileOfSorted(std::span<const double>(firsts), 0.75);
  }
  return r;
}

void appendReachHeader(std::string& out) {
  out += "percent,threshold,runs,reached,share,first_q1,first_median,first_q3\n";
}

void appendReachRow(std::string& out, int16_t percent, double threshold, const ReachSummary& r) {
  appendInteger(out, percent);
  out += ',';
  appendNumber(out, threshold);
  out += ',';
  appendInteger(out, (long long)r.runs);
  out += ',';
  appendInteger(out, (long long)r.reached);
  out += ',';
  // The share is a fraction, not a percentage: 3 of 4 runs gives 0.75.
  appendNumber(out, double(r.reached) / double(r.runs));
  out += ',';
  appendOptional(out, r.q1);
  out += ',';
  appendOptional(out, r.median);
  out += ',';
  appendOptional(out, r.q3);
  out += '\n';
}

}  // namespace sweep

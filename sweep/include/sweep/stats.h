// Statistics of a sweep: one generation's summary over many runs, the Student t quantile
// behind its confidence interval, percentiles and how fast runs reach a fitness.
// Plain double arithmetic in a fixed order, with no long double and no libm function but
// the square root, so that every platform (WebAssembly included) gives the same bits.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace sweep {

// The 0.975 quantile of Student's t with the given degrees of freedom (at least 1): the
// factor of the standard error in a two-sided 95 % interval of a mean.
double studentT975(int degreesOfFreedom);

// The percentile p (0..1) of sorted values (at least one), interpolating linearly between
// the two nearest ranks: at h = (n - 1) p, x[floor h] + (h - floor h) (x[floor h + 1] - x[floor
// h]).
double percentileOfSorted(std::span<const double> sorted, double p);
double percentileOfSorted(std::span<const float> sorted, double p);

struct GenerationSummary {
  std::size_t runs = 0;
  double mean = 0;
  // Empty for a single run: a spread needs at least two.
  std::optional<double> sd, ciLow, ciHigh;
  double p05 = 0, median = 0, p95 = 0, min = 0, max = 0;
};

// Summary of one generation's values over the runs (at least one), which it may reorder.
// t975 is studentT975(values.size() - 1), worked out once by the caller for many calls.
GenerationSummary summariseGeneration(std::span<float> values, double t975);

}  // namespace sweep

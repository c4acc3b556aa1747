// Summary statistics of a sweep, in plain double arithmetic for the same bits everywhere.
#include "sweep/stats.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sweep {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The percentiles a generation's summary gives: p05, the median, p95.
constexpr double kPercentiles[] = {0.05, 0.5, 0.95};

// atan for x >= 0 from arithmetic and square roots alone: halve the angle until the
// argument is small, then sum the series.
double arcTangent(double x) {
  if (x > 1) return kPi / 2 - arcTangent(1 / x);
  int halvings = 0;
  while (x > 0.05) {
    x = x / (1 + std::sqrt(1 + x * x));
    ++halvings;
  }
  const double x2 = x * x;
  double power = x, sum = 0;
  for (int k = 0; k < 40; ++k) {
    const double term = power / (2 * k + 1);
    sum += (k % 2 == 0) ? term : -term;
    power *= x2;
  }
  for (int i = 0; i < halvings; ++i) sum *= 2;
  return sum;
}

// P(|T| < t) for Student's t with n degrees of freedom, from the closed sums for whole n
// (with theta = atan(t / sqrt(n))):
//   n even: sin(theta) (1 + 1/2 cos^2 + 1*3/(2*4) cos^4 + ... + up to cos^(n-2))
//   n odd:  2/pi (theta + sin(theta) (cos + 2/3 cos^3 + ... + up to cos^(n-2)))
double twoSidedProbability(double t, int n) {
  const double r = std::sqrt(n + t * t);
  const double sine = t / r;
  const double cosine = std::sqrt(double(n)) / r;
  const double cosine2 = cosine * cosine;
  if (n % 2 == 0) {
    double term = 1, sum = 1;
    for (int k = 1; k <= n / 2 - 1; ++k) {
      term *= cosine2 * (2 * k - 1) / (2 * k);
      sum += term;
    }
    return sine * sum;
  }
  const double theta = arcTangent(t / std::sqrt(double(n)));
  double inner = 0;
  if (n >= 3) {
    double term = cosine;
    inner = term;
    for (int k = 1; k <= (n - 3) / 2; ++k) {
      term *= cosine2 * (2 * k) / (2 * k + 1);
      inner += term;
    }
  }
  return 2 / kPi * (theta + sine * inner);
}

// The percentile p of n values from rankAt(i), the value of rank i (0: the least).
template <typename RankAt>
double percentileOfRanks(std::size_t n, double p, const RankAt& rankAt) {
  const double h = double(n - 1) * p;
  const auto k = std::size_t(h);
  if (k + 1 >= n) return double(rankAt(n - 1));
  const double low = double(rankAt(k));
  return low + (h - double(k)) * (double(rankAt(k + 1)) - low);
}

template <typename T>
double percentile(std::span<const T> sorted, double p) {
  return percentileOfRanks(sorted.size(), p, [&](std::size_t i) { return sorted[i]; });
}

// Puts the values of the given ranks (ascending, none twice) in their places, as a sort
// would, by selection: a summary reads a few ranks of many thousand values, and a whole
// sort of each generation's was most of a sweep's summarising.
void placeRanks(std::span<float> values, std::span<const std::size_t> ranks, std::size_t offset) {
  if (ranks.empty()) return;
  const std::size_t middle = ranks.size() / 2, at = ranks[middle] - offset;
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
  placeRanks(values.first(at), ranks.first(middle), offset);
  placeRanks(values.subspan(at + 1), ranks.subspan(middle + 1), offset + at + 1);
}

// The next rank's value after a selection at `at`: the least of those above it, which all
// are at least it (a rank-neighbour found by a scan, not another selection).
void placeNext(std::span<float> values, std::size_t at, std::size_t end) {
  if (at + 1 >= end) return;
  const auto least = std::min_element(values.begin() + std::ptrdiff_t(at + 1),
                                      values.begin() + std::ptrdiff_t(end));
  std::iter_swap(values.begin() + std::ptrdiff_t(at + 1), least);
}

}  // namespace

double studentT975(int degreesOfFreedom) {
  // The probability rises with t: bisect until the interval cannot shrink any more.
  double low = 0, high = 16;  // P(|T| < 16) > 0.95 already for one degree of freedom
  for (int i = 0; i < 200; ++i) {
    const double mid = low + (high - low) / 2;
    if (mid <= low || mid >= high) break;
    (twoSidedProbability(mid, degreesOfFreedom) < 0.95 ? low : high) = mid;
  }
  return high;
}

double percentileOfSorted(std::span<const double> sorted, double p) {
  return percentile(sorted, p);
}
double percentileOfSorted(std::span<const float> sorted, double p) { return percentile(sorted, p); }

GenerationSummary summariseGeneration(std::span<float> values, double t975) {
  GenerationSummary s;
  const std::size_t n = values.size();
  s.runs = n;
  // Compensated sum (Neumaier), in the runs' order.
  double sum = 0, compensation = 0;
  for (const float v : values) {
    const double x = v;
    const double t = sum + x;
    compensation += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  s.mean = (sum + compensation) / double(n);
  if (n >= 2) {
    double squares = 0;
    for (const float v : values) {
      const double d = double(v) - s.mean;
      squares += d * d;
    }
    const double sd = std::sqrt(squares / double(n - 1));
    const double half = t975 * sd / std::sqrt(double(n));
    s.sd = sd;
    s.ciLow = s.mean - half;
    s.ciHigh = s.mean + half;
  }
  // The ranks the percentiles read, at (n - 1) p, selected; the next of each and the ends
  // by scans of the parts the selections leave.
  std::size_t ranks[std::size(kPercentiles)];
  for (std::size_t i = 0; i < std::size(kPercentiles); ++i)
    ranks[i] = std::size_t(double(n - 1) * kPercentiles[i]);
  const std::size_t count = std::size_t(std::unique(ranks, ranks + std::size(ranks)) - ranks);
  placeRanks(values, {ranks, count}, 0);
  for (std::size_t i = 0; i < count; ++i)
    placeNext(values, ranks[i], i + 1 < count ? ranks[i + 1] : n);
  if (ranks[0] > 0)
    std::iter_swap(values.begin(),
                   std::min_element(values.begin(), values.begin() + std::ptrdiff_t(ranks[0])));
  const std::size_t last = ranks[count - 1] + 1;
  if (last + 1 < n)
    std::iter_swap(values.end() - 1,
                   std::max_element(values.begin() + std::ptrdiff_t(last + 1), values.end()));
  const auto rankAt = [&](std::size_t i) { return values[i]; };
  s.min = values.front();
  s.max = values.back();
  s.p05 = percentileOfRanks(n, kPercentiles[0], rankAt);
  s.median = percentileOfRanks(n, kPercentiles[1], rankAt);
  s.p95 = percentileOfRanks(n, kPercentiles[2], rankAt);
  return s;
}

}  // namespace sweep

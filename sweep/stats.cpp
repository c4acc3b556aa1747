// Summary statistics of a sweep, in plain double arithmetic for the same bits everywhere.
#include "sweep/stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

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
// would, by selection.
void placeRanks(std::span<float> values, std::span<const std::size_t> ranks, std::size_t offset) {
  if (ranks.empty()) return;
  const std::size_t middle = ranks.size() / 2, at = ranks[middle] - offset;
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(at), values.end());
  placeRanks(values.first(at), ranks.first(middle), offset);
  placeRanks(values.subspan(at + 1), ranks.subspan(middle + 1), offset + at + 1);
}

// The values of the given ranks (ascending, none twice) of values, whose least and most are given,
// by a bucket selection: the values counted into buckets over their range by a map that keeps their
// order (a bucket's values rank above all of the buckets' below it), then a selection among the
// values of the few buckets that hold a wanted rank. A summary reads a few ranks of many thousand
// values; a whole sort of each generation's was most of a sweep's summarising.
void valuesOfRanks(std::span<const float> values, float least, float most,
                   std::span<const std::size_t> ranks, std::span<float> out) {
  if (!(least < most)) {
    std::fill(out.begin(), out.end(), least);
    return;
  }
  constexpr std::size_t kBuckets = 1024;
  const double low = least, scale = double(kBuckets) / (double(most) - low);
  std::vector<uint16_t> bucketOf(values.size());
  std::array<uint32_t, kBuckets> count{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto b = std::min(kBuckets - 1, std::size_t((double(values[i]) - low) * scale));
    bucketOf[i] = uint16_t(b);
    ++count[b];
  }
  // Each wanted rank's bucket, and the rank of that bucket's least value.
  std::array<int16_t, kBuckets> slot;
  slot.fill(-1);
  std::vector<std::size_t> firstRank;
  std::vector<std::size_t> rankSlot(ranks.size());
  std::size_t below = 0, r = 0;
  for (std::size_t b = 0; b < kBuckets && r < ranks.size(); below += count[b], ++b)
    for (; r < ranks.size() && ranks[r] < below + count[b]; ++r) {
      if (slot[b] < 0) {
        slot[b] = int16_t(firstRank.size());
        firstRank.push_back(below);
      }
      rankSlot[r] = std::size_t(slot[b]);
    }
  std::vector<std::vector<float>> held(firstRank.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (const int k = slot[bucketOf[i]]; k >= 0) held[std::size_t(k)].push_back(values[i]);
  for (std::size_t k = 0; k < held.size(); ++k) {
    std::vector<std::size_t> local;
    for (std::size_t i = 0; i < ranks.size(); ++i)
      if (rankSlot[i] == k && (local.empty() || local.back() != ranks[i] - firstRank[k]))
        local.push_back(ranks[i] - firstRank[k]);
    placeRanks(held[k], local, 0);
  }
  for (std::size_t i = 0; i < ranks.size(); ++i)
    out[i] = held[rankSlot[i]][ranks[i] - firstRank[rankSlot[i]]];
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
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  s.min = *least;
  s.max = *most;
  // The ranks the percentiles read: at (n - 1) p and the next.
  constexpr std::size_t kRanks = 2 * std::size(kPercentiles);
  std::size_t ranks[kRanks];
  for (std::size_t i = 0; i < std::size(kPercentiles); ++i) {
    ranks[2 * i] = std::size_t(double(n - 1) * kPercentiles[i]);
    ranks[2 * i + 1] = std::min(ranks[2 * i] + 1, n - 1);
  }
  std::sort(ranks, ranks + kRanks);
  const std::size_t count = std::size_t(std::unique(ranks, ranks + kRanks) - ranks);
  float ranked[kRanks];
  valuesOfRanks(values, *least, *most, {ranks, count}, ranked);
  const auto rankAt = [&](std::size_t i) {
    return ranked[std::size_t(std::find(ranks, ranks + count, i) - ranks)];
  };
  s.p05 = percentileOfRanks(n, kPercentiles[0], rankAt);
  s.median = percentileOfRanks(n, kPercentiles[1], rankAt);
  s.p95 = percentileOfRanks(n, kPercentiles[2], rankAt);
  return s;
}

}  // namespace sweep

// Summary statistics of a sweep, in plain double arithmetic for the same bits everywhere.
#include "sweep/stats.h"

#include <algorithm>
#include <cmath>

namespace sweep {
namespace {

constexpr double kPi = 3.14159265358979323846;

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

template <typename T>
double percentile(std::span<const T> sorted, double p) {
  const double h = double(sorted.size() - 1) * p;
  const auto k = std::size_t(h);
  if (k + 1 >= sorted.size()) return double(sorted.back());
  const double low = double(sorted[k]);
  return low + (h - double(k)) * (double(sorted[k + 1]) - low);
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
  std::sort(values.begin(), values.end());
  const std::span<const float> sorted(values);
  s.min = sorted.front();
  s.max = sorted.back();
  s.p05 = percentileOfSorted(sorted, 0.05);
  s.median = percentileOfSorted(sorted, 0.5);
  s.p95 = percentileOfSorted(sorted, 0.95);
  return s;
}

}  // namespace sweep

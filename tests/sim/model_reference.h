// A plain implementation of the general model's definitions, for the engine's tests: one
// draw at a time, genes as a vector of 0 and 1, a stable sort, the mean rounded by long
// division. Slow and obvious on purpose.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "sim/model.h"

namespace reference {

struct Generator {
  uint32_t state;
  uint64_t draws = 0;  // calls of below, for the cost model's check
  uint32_t next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
  // Uniform below n (1..32767): outputs at or above the largest multiple of n not above
  // 32767 are drawn again.
  int32_t below(int32_t n) {
    ++draws;
    const uint32_t limit = uint32_t(32767 / n * n);
    for (;;) {
      const uint32_t r = next();
      if (r < limit) return int32_t(r % uint32_t(n));
    }
  }
};

// num / den * 2^exponent to the nearest single-precision value, ties to even, for num > 0
// below 2^104 and den below 2^64, also giving the 24-bit significand q and its exponent.
struct Rounded {
  uint64_t q;
  int exponent;
  float value() const { return float(std::ldexp(double(q), exponent)); }
};
inline Rounded roundRational(unsigned __int128 num, unsigned __int128 den, int exponent) {
  // Scaled by powers of two until 2^23 <= num / den < 2^24.
  while (num < den << 23) {
    num <<= 1;
    --exponent;
  }
  while (num >= den << 24) {
    den <<= 1;
    ++exponent;
  }
  uint64_t q = uint64_t(num / den);
  const unsigned __int128 twiceRest = (num % den) * 2;
  if (twiceRest > den || (twiceRest == den && (q & 1))) ++q;
  return {q, exponent};
}

struct Run {
  std::vector<float> means;
  uint32_t state;  // after the last draw
  uint64_t draws = 0, sexualChildren = 0;
};

inline Run run(const Model& m, uint16_t seed) {
  const int n = m.population, L = m.genes;
  const auto individuals = size_t(n), genes = size_t(L);
  Generator gen{seed};
  std::vector<std::vector<int>> population(individuals, std::vector<int>(genes));
  for (auto& individual : population)
    for (int& gene : individual) gene = gen.below(2);

  // 1/N in single precision, as q * 2^exponent.
  const Rounded reciprocal = roundRational(1, unsigned(n), 0);
  Run result;
  for (int g = 0; g < m.generations; ++g) {
    // Fitness as a numerator over 2^L (value) or L (ones).
    std::vector<uint64_t> numerator(individuals);
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < L; ++k) {
        if (population[size_t(i)][size_t(k)] == 1)
          numerator[size_t(i)] += m.fitness == Fitness::Value ? uint64_t(1) << k : 1;
      }
    }
    unsigned __int128 sum = 0;
    for (uint64_t v : numerator) sum += v;
    if (sum == 0) {
      result.means.push_back(0.0f);
    } else if (m.fitness == Fitness::Value) {
      result.means.push_back(roundRational(sum * reciprocal.q, 1, reciprocal.exponent - L).value());
    } else {
      result.means.push_back(
          roundRational(sum * reciprocal.q, unsigned(L), reciprocal.exponent).value());
    }

    std::vector<int> order(individuals);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return numerator[size_t(a)] < numerator[size_t(b)]; });
    std::vector<std::vector<int>> ranked;
    ranked.reserve(order.size());
    for (int i : order) ranked.push_back(population[size_t(i)]);

    for (int c = 0; c < n; ++c) {
      bool sexual = true;
      if (m.sexual < 100) sexual = gen.below(100) < m.sexual;
      const int p1 = m.cut + gen.below(n - m.cut);
      const int p2 = sexual ? m.cut + gen.below(n - m.cut) : p1;
      result.sexualChildren += sexual ? 1 : 0;
      std::vector<int>& child = population[size_t(c)];
      for (int k = 0; k < L; ++k) {
        bool fromFirst = k < L / 2;
        if (m.crossover == Crossover::Uniform) fromFirst = true;
        child[size_t(k)] = ranked[size_t(fromFirst ? p1 : p2)][size_t(k)];
      }
      if (sexual && m.crossover == Crossover::Uniform) {
        for (int k = 0; k < L; ++k)
          child[size_t(k)] = ranked[size_t(gen.below(2) == 0 ? p1 : p2)][size_t(k)];
      }
      for (int k = 0; k < L; ++k) {
        if (gen.below(100) < m.mutation) child[size_t(k)] = 1 - child[size_t(k)];
      }
    }
  }
  result.state = gen.state;
  result.draws = gen.draws;
  return result;
}

}  // namespace reference

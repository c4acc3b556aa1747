// Inside the general model's engine: the generator's jump-ahead, the window of states the
// runs read their draws from, and the tables of a runner; for the engine and its tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/experiment_engine.h"
#include "sim/model.h"

namespace model_internal {

inline uint32_t advance(uint32_t state) { return state * 214013u + 2531011u; }
inline uint32_t outputOf(uint32_t state) { return (state >> 16) & 0x7FFF; }

// The state k steps on is multiplier[k-1] * state + increment[k-1], for k = 1..64.
struct JumpTable {
  uint32_t multiplier[64];
  uint32_t increment[64];
  constexpr JumpTable() : multiplier(), increment() {
    uint32_t a = 1, c = 0;
    for (int k = 0; k < 64; ++k) {
      a = a * 214013u;
      c = c * 214013u + 2531011u;
      multiplier[k] = a;
      increment[k] = c;
    }
  }
};
inline constexpr JumpTable kJump;

// Outputs at or above this are drawn again by a draw below 100; every other bound a run
// uses below it (2, and a parent's below N - cut) rejects fewer outputs or none, except a
// parent's, which a run compares with its own limit.
inline constexpr uint32_t kPercentLimit = 32700;

// ceil(2^32 / 100): for an output o < 2^15, o * kHundredth modulo 2^32 is the fraction of
// o / 100 in 32 bits, exact enough that o % 100 < p exactly when it lies below
// belowFraction(p).
inline constexpr uint32_t kHundredth = uint32_t((uint64_t(1) << 32) / 100 + 1);
constexpr uint32_t belowFraction(int32_t percent) {
  return percent <= 0     ? 0u
         : percent >= 100 ? ~0u
                          : uint32_t(((uint64_t(percent) << 32) + 99) / 100);
}

// A uniform draw below n, 1 <= n <= 32767, as DrawBelow: the largest multiple of n not above
// 32767 is the limit, and the quotient comes from a reciprocal rather than a division.
struct Bound {
  explicit Bound(uint32_t n)
      : n(n), limit((32767 / n) * n), reciprocal((uint64_t(1) << 32) / n + 1) {}
  uint32_t n, limit;
  uint64_t reciprocal;  // exact for outputs below 2^15 (see sim_internal::Bound)
  uint32_t remainderOf(uint32_t r) const { return r - uint32_t((r * reciprocal) >> 32) * n; }
};

// Consecutive positions of the generator and three bits for each: its output reaches
// kPercentLimit ("suspicious": a draw there may be rejected), its output is odd (a draw below
// 2 there gives 1), and its output % 100 lies below the mutation percentage (a flip).
struct StreamWindow {
  static constexpr int kCapacity = 4096;
  static constexpr int kWords = kCapacity / 64 + 1;  // one more, read but never used
  uint32_t states[kCapacity];
  uint64_t suspicious[kWords];
  uint64_t odd[kWords];
  uint64_t flips[kWords];
};

// Bits i..i+63 of a bit array (i + 64 at most the array's bits less one word).
inline uint64_t bitsAt(const uint64_t* words, int i) {
  const uint64_t low = words[i >> 6], high = words[(i >> 6) + 1];
  const int shift = i & 63;
  return (low >> shift) | ((high << 1) << (63 - shift));
}

// The low n bits: none for n <= 0, all for n >= 64.
constexpr uint64_t lowBits(int n) {
  return n <= 0 ? 0 : n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

}  // namespace model_internal

// What a runner keeps between runs.
struct ModelRunner::Tables {
  std::vector<uint64_t> genomes;  // gene k in bit k
  std::vector<uint64_t> ranked;   // the genomes by ascending fitness
  std::vector<uint8_t> ones;      // each genome's count of ones, while ranking by it
  uint32_t histogram[8][256];     // a radix sort's digit counts
  model_internal::StreamWindow window;
  Experiment experiment;  // the program's model runs on the program's fast path
};

namespace model_internal {

// Which code runs a model: the best there is (the program's fast path for the program's
// shape), or the general engine with the vector code every machine has, or with the widest
// the CPU offers (the former where it offers nothing wider).
enum class ModelPath { Best, Portable, Wide };
bool wideModelPathAvailable();
// Seeds the generator and runs a valid model on tables sized for it; returns the state after
// the run's last draw.
uint32_t runModelOn(ModelPath path, ModelRunner::Tables& tables, const Model& model, uint16_t seed,
                    float* means);
// Sizes the tables for a model: they only grow.
void prepareTables(ModelRunner::Tables& tables, const Model& model);

// The mean of a generation: the exact sum of its fitness values times the single-precision
// 1/N, rounded once. The fitness values sum to numerator / 2^L (value) or numerator / L
// (ones).
float meanOf(unsigned __int128 numerator, const Model& model);

}  // namespace model_internal

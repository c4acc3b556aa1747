// The generator's jump-ahead and the bit tricks of draws read from a window of states made
// ahead: what a run that produces its states in vector lanes needs, whatever it breeds.
#pragma once

#include <cstdint>

namespace sim_internal {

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

// Outputs at or above this are drawn again by a draw below 100. A draw below 2 rejects only
// two of them (32766 and 32767); a parent's draw has a limit of its own, compared directly.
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

// Bits i..i+63 of a bit array (i + 64 at most the array's bits less one word).
inline uint64_t wordAt(const uint64_t* words, int i) {
  const uint64_t low = words[i >> 6], high = words[(i >> 6) + 1];
  const int shift = i & 63;
  return (low >> shift) | ((high << 1) << (63 - shift));
}

// The low n bits: none for n <= 0, all for n >= 64.
constexpr uint64_t lowBits(int n) {
  return n <= 0 ? 0 : n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

}  // namespace sim_internal

// Pieces shared inside the simulation library: the generator's state and step, the
// rejection limit and the rounding of the mean, so the fast experiment loop and the
// single procedures compute them in one way.
#pragma once

#include <cstdint>
#include <limits>

namespace sim_internal {

extern uint32_t randomState;

inline uint32_t advance(uint32_t state) { return state * 214013u + 2531011u; }
inline uint16_t outputOf(uint32_t state) { return uint16_t((state >> 16) & 0x7FFF); }

// Outputs at or above this are drawn again, so that every value below n is equally likely.
// The dividend is the largest output, 32767, so the limit stays below 32768 even where n
// divides 32768.
inline int16_t rejectionLimit(int16_t n) { return int16_t((32767 / n) * n); }

// The sum and the product below need up to 31 and 54 significant bits; with a 64-bit
// significand both are exact and the one rounding is the final one to single precision.
// A double would round the product first and then again.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the mean needs a long double with at least a 64-bit significand");

// Mean of a generation from the sum of its fitness values: times the single-precision
// 0.01 (not divided by 100), rounded once to nearest, ties to even.
inline float meanOfSum(long double sum) {
  return static_cast<float>(sum * static_cast<long double>(0.01f));
}

}  // namespace sim_internal

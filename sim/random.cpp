// The linear congruential generator behind every draw, and the rejection-sampled uniform
// draw below a bound.
#include "sim/random.h"

#include "internal.h"

namespace sim_internal {
// The start value; every experiment seeds before its first draw.
uint32_t randomState = 1;
}  // namespace sim_internal

using sim_internal::randomState;

void SeedRandom(uint16_t seed) { randomState = seed; }

uint16_t NextRandom() {
  randomState = sim_internal::advance(randomState);
  return sim_internal::outputOf(randomState);
}

int16_t DrawBelow(int16_t n) {
  if (n < 1) return 0;
  return sim_internal::drawBelow(randomState, sim_internal::Bound(n));
}

uint32_t RandomState() { return randomState; }

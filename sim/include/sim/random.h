// The simulation's one random generator and the uniform draw built on it. Every random
// decision of an experiment comes from here, so a seed fixes the whole experiment.
#pragma once

#include <cstdint>

// Sets the state to the seed; its upper 16 bits become 0.
void SeedRandom(uint16_t seed);

// One step of the generator: a value 0..32767 (bits 16 to 30 of the new state).
uint16_t NextRandom();

// A uniform value 0..n-1 for 1 <= n <= 32767, by rejecting outputs at or above the largest
// multiple of n that does not exceed 32767. An n below 1 has no value below it: the result
// is then 0 and no step is taken.
int16_t DrawBelow(int16_t n);

// The whole 32-bit state, for tests and tools that count how many steps something took.
uint32_t RandomState();

// Pieces shared inside the simulation library: the generator's state and step, the
// rejection limit and the rounding of the mean, so that DrawBelow and the loops that keep
// the state in a register compute them in one way.
#pragma once

#include <cstdint>
#include <limits>

#include "sim/experiment.h"
#include "sim/population.h"

namespace sim_internal {

// The generator state the program's procedures use; an Experiment object has its own.
extern uint32_t randomState;

inline uint32_t advance(uint32_t state) { return state * 214013u + 2531011u; }
inline uint16_t outputOf(uint32_t state) { return uint16_t((state >> 16) & 0x7FFF); }

// Outputs at or above this are drawn again, so that every value below n is equally likely.
// The dividend is the largest output, 32767, so the limit stays below 32768 even where n
// divides 32768.
inline int16_t rejectionLimit(int16_t n) { return int16_t((32767 / n) * n); }

// A bound of DrawBelow with what every draw below it needs, worked out once for loops that
// draw below the same bound many times.
struct Bound {
  explicit Bound(int16_t n)
      : n(uint32_t(n)),
        limit(uint32_t(rejectionLimit(n))),
        reciprocal((uint64_t(1) << 32) / uint32_t(n) + 1) {}
  uint32_t n;
  uint32_t limit;
  // floor(2^32 / n) + 1, which exceeds 2^32 / n by at most 1. For r < 2^15 and n <= 2^15,
  // (r * reciprocal) >> 32 is then r / n plus less than 2^-17, too little to reach the next
  // whole number (at least 1/n away), so it is the truncated quotient: no division per draw.
  uint64_t reciprocal;

  uint32_t remainderOf(uint32_t r) const {
    const auto quotient = uint32_t((r * reciprocal) >> 32);
    return r - quotient * n;
  }
};

// DrawBelow on a state held by the caller (in a register through a loop).
inline int16_t drawBelow(uint32_t& state, const Bound& bound) {
  uint32_t r;
  do {
    state = advance(state);
    r = outputOf(state);
  } while (r >= bound.limit);
  return int16_t(bound.remainderOf(r));
}

// The steps of one draw without its value, for draws whose outcome is known beforehand.
inline void skipBelow(uint32_t& state, const Bound& bound) {
  do {
    state = advance(state);
  } while (outputOf(state) >= bound.limit);
}

// Fitness values are multiples of 2^-24 below 1: their sum needs at most 31 significant bits
// and its product with 0.01f at most 54. A 64-bit significand holds both, so the one
// rounding is the final one to single precision; the sum of other values (a test's) is
// carried with 64 bits as well.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the mean needs a long double with at least a 64-bit significand");

// Mean of a generation from the sum of its fitness values: times the single-precision
// 0.01 (not divided by 100), rounded once to nearest, ties to even.
inline float meanOfSum(long double sum) {
  return static_cast<float>(sum * static_cast<long double>(0.01f));
}

// The simulation's steps on one experiment's tables and generator state, so that the
// program's procedures (on the static tables) and Experiment objects share one code.
void initPopulation(uint32_t& state, Individual (&population)[kPopulationSize]);
void evaluateFitness(Individual (&population)[kPopulationSize], int32_t genomeMaximum);
void rankPopulation(Individual (&population)[kPopulationSize]);
float meanFitness(const Individual (&population)[kPopulationSize]);
void breedNextGeneration(uint32_t& state, Individual (&population)[kPopulationSize],
                         Individual (&offspring)[kPopulationSize], int16_t selectionCut,
                         int16_t mutationPercent, int16_t sexualPercent);

// A whole experiment from the given state: leaves series, tables and state exactly as the
// steps above, run generation by generation, would.
int16_t runExperiment(uint32_t& state, Individual (&population)[kPopulationSize],
                      Individual (&offspring)[kPopulationSize], float (&series)[kGenerationCount],
                      int16_t selectionCut, int16_t mutationPercent, int16_t sexualPercent);

// The same, made of the steps themselves: what the fast run is checked against.
int16_t runExperimentStepwise(uint32_t& state, Individual (&population)[kPopulationSize],
                              Individual (&offspring)[kPopulationSize],
                              float (&series)[kGenerationCount], int16_t selectionCut,
                              int16_t mutationPercent, int16_t sexualPercent);

// Which code runs a whole experiment, for tests that compare them: the steps one by one,
// the fast run with the vector code every machine has, or with the widest the CPU offers
// (the former where it offers nothing wider).
enum class RunPath { Stepwise, Portable, Wide };
bool widePathAvailable();
int16_t runExperimentOn(RunPath path, uint32_t& state, Individual (&population)[kPopulationSize],
                        Individual (&offspring)[kPopulationSize], float (&series)[kGenerationCount],
                        int16_t selectionCut, int16_t mutationPercent, int16_t sexualPercent);

// The fast run's ranking of genomes (24-bit values) on the path's instruction set: ranked
// gets them in ascending order. Stepwise ranks with the portable code.
void rankGenomesOn(RunPath path, const uint32_t (&genomes)[kPopulationSize],
                   uint32_t (&ranked)[kPopulationSize]);

inline constexpr int32_t kGenomeMaximum = int32_t(1) << kGeneCount;

}  // namespace sim_internal

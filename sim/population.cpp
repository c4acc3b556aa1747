// The population table, fitness, ranking and the mean fitness of a generation.
#include "sim/population.h"

#include <algorithm>
#include <bit>

#include "internal.h"

Individual Population[kPopulationSize];
Individual Offspring[kPopulationSize];
// Already right before the first experiment sets it, so that a fitness evaluated earlier
// is not a division by zero.
int32_t GenomeMaximum = int32_t(1) << kGeneCount;

namespace {

// 2^j for gene j, the power exact for these exponents.
struct GeneWeights {
  int32_t of[kGeneCount];
  constexpr GeneWeights() : of() {
    for (int j = 0; j < kGeneCount; ++j) of[j] = int32_t(1) << j;
  }
};
constexpr GeneWeights kGeneWeights;

// A 32-bit key that orders fitness values as < does, for every value but NaN; -0 and +0
// get the same key, as they compare equal.
uint32_t orderKey(float fitness) {
  const uint32_t bits = fitness == 0.0f ? 0u : std::bit_cast<uint32_t>(fitness);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// The insertion sort itself, on (fitness, index) pairs with the comparisons it would make
// on the records, for fitness values that include NaN: they compare false either way, so
// where they end up is the sort's own doing and no other sort's.
void insertionOrder(int32_t (&order)[kPopulationSize]) {
  struct Key {
    float fitness;
    int32_t index;
  };
  Key keys[kPopulationSize];
  for (int i = 0; i < kPopulationSize; ++i) keys[i] = {Population[i].fitness, i};
  for (int i = 1; i < kPopulationSize; ++i) {
    const Key key = keys[i];
    int j = i - 1;
    // Strictly greater: a record never passes one of equal fitness, so ties keep their order.
    while (j >= 0 && keys[j].fitness > key.fitness) {
      keys[j + 1] = keys[j];
      --j;
    }
    keys[j + 1] = key;
  }
  for (int i = 0; i < kPopulationSize; ++i) order[i] = keys[i].index;
}

}  // namespace

void InitPopulation() {
  const sim_internal::Bound coin(2);
  uint32_t state = sim_internal::randomState;
  for (Individual& individual : Population) {
    for (int16_t& gene : individual.genes) gene = sim_internal::drawBelow(state, coin);
  }
  sim_internal::randomState = state;
}

int32_t GenomeValue(int16_t i) {
  if (i < 0 || i >= kPopulationSize) return 0;
  const int16_t* genes = Population[i].genes;
  int32_t sum = 0;
  // Written so that it compiles to vector compares and selects, without a branch per gene.
  for (int j = 0; j < kGeneCount; ++j) sum |= genes[j] == 1 ? kGeneWeights.of[j] : 0;
  return sum;
}

void EvaluateFitness() {
  for (int16_t i = 0; i < kPopulationSize; ++i) {
    // Exact: the divisor is a power of two and the dividend a whole number below 2^24.
    Population[i].fitness = static_cast<float>(static_cast<long double>(GenomeValue(i)) /
                                               static_cast<long double>(GenomeMaximum));
  }
}

void RankPopulation() {
  // Without NaN, the stable ascending order is the one order in which fitness never falls
  // and ties keep their index order: sorting keys (fitness, index), all distinct, finds it
  // faster than inserting record by record. Then every record moves once.
  int32_t order[kPopulationSize];
  uint64_t keys[kPopulationSize];
  bool anyNaN = false;
  for (int i = 0; i < kPopulationSize; ++i) {
    const float fitness = Population[i].fitness;
    anyNaN |= fitness != fitness;
    keys[i] = uint64_t(orderKey(fitness)) << 32 | uint32_t(i);
  }
  if (anyNaN) {
    insertionOrder(order);
  } else {
    std::sort(keys, keys + kPopulationSize);
    for (int i = 0; i < kPopulationSize; ++i) order[i] = int32_t(keys[i] & 0xFFFFFFFFu);
  }
  Individual ranked[kPopulationSize];
  for (int i = 0; i < kPopulationSize; ++i) ranked[i] = Population[order[i]];
  std::copy_n(ranked, kPopulationSize, Population);
}

float MeanFitness() {
  long double sum = 0;
  for (const Individual& individual : Population) sum += individual.fitness;
  return sim_internal::meanOfSum(sum);
}

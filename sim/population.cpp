// The population table, fitness, ranking and the mean fitness of a generation.
#include "sim/population.h"

#include <algorithm>
#include <cstring>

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
  uint32_t bits = 0;
  if (fitness != 0.0f) std::memcpy(&bits, &fitness, sizeof bits);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// The insertion sort itself, on (fitness, index) pairs with the comparisons it would make
// on the records, for fitness values that include NaN: they compare false either way, so
// where they end up is the sort's own doing and no other sort's.
void insertionOrder(const Individual (&population)[kPopulationSize],
                    int32_t (&order)[kPopulationSize]) {
  struct Key {
    float fitness;
    int32_t index;
  };
  Key keys[kPopulationSize];
  for (int i = 0; i < kPopulationSize; ++i) keys[i] = {population[i].fitness, i};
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

// 2^j for gene j, summed over the genes that hold 1.
int32_t genomeValue(const Individual& individual) {
  int32_t sum = 0;
  // Written so that it compiles to vector compares and selects, without a branch per gene.
  for (int j = 0; j < kGeneCount; ++j) sum |= individual.genes[j] == 1 ? kGeneWeights.of[j] : 0;
  return sum;
}

}  // namespace

namespace sim_internal {

void initPopulation(uint32_t& state, Individual (&population)[kPopulationSize]) {
  const Bound coin(2);
  uint32_t s = state;
  for (Individual& individual : population) {
    for (int16_t& gene : individual.genes) gene = drawBelow(s, coin);
  }
  state = s;
}

void evaluateFitness(Individual (&population)[kPopulationSize], int32_t genomeMaximum) {
  for (Individual& individual : population) {
    // Exact: the divisor is a power of two and the dividend a whole number below 2^24.
    individual.fitness = static_cast<float>(static_cast<long double>(genomeValue(individual)) /
                                            static_cast<long double>(genomeMaximum));
  }
}

void rankPopulation(Individual (&population)[kPopulationSize]) {
  // Without NaN, the stable ascending order is the one order in which fitness never falls
  // and ties keep their index order: sorting keys (fitness, index), all distinct, finds it
  // faster than inserting record by record. Then every record moves once.
  int32_t order[kPopulationSize];
  uint64_t keys[kPopulationSize];
  bool anyNaN = false;
  for (int i = 0; i < kPopulationSize; ++i) {
    const float fitness = population[i].fitness;
    anyNaN |= fitness != fitness;
    keys[i] = uint64_t(orderKey(fitness)) << 32 | uint32_t(i);
  }
  if (anyNaN) {
    insertionOrder(population, order);
  } else {
    std::sort(keys, keys + kPopulationSize);
    for (int i = 0; i < kPopulationSize; ++i) order[i] = int32_t(keys[i] & 0xFFFFFFFFu);
  }
  Individual ranked[kPopulationSize];
  for (int i = 0; i < kPopulationSize; ++i) ranked[i] = population[order[i]];
  std::copy_n(ranked, kPopulationSize, population);
}

float meanFitness(const Individual (&population)[kPopulationSize]) {
  long double sum = 0;
  for (const Individual& individual : population) sum += individual.fitness;
  return meanOfSum(sum);
}

}  // namespace sim_internal

void InitPopulation() { sim_internal::initPopulation(sim_internal::randomState, Population); }

int32_t GenomeValue(int16_t i) {
  if (i < 0 || i >= kPopulationSize) return 0;
  return genomeValue(Population[i]);
}

void EvaluateFitness() { sim_internal::evaluateFitness(Population, GenomeMaximum); }

void RankPopulation() { sim_internal::rankPopulation(Population); }

float MeanFitness() { return sim_internal::meanFitness(Population); }

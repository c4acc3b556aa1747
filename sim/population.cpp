// The population table, fitness, ranking and the mean fitness of a generation.
#include "sim/population.h"

#include "internal.h"
#include "sim/random.h"

Individual Population[kPopulationSize];
Individual Offspring[kPopulationSize];
// Already right before the first experiment sets it, so that a fitness evaluated earlier
// is not a division by zero.
int32_t GenomeMaximum = int32_t(1) << kGeneCount;

void InitPopulation() {
  for (Individual& individual : Population) {
    for (int16_t& gene : individual.genes) gene = DrawBelow(2);
  }
}

int32_t GenomeValue(int16_t i) {
  if (i < 0 || i >= kPopulationSize) return 0;
  int32_t sum = 0;
  for (int j = 0; j < kGeneCount; ++j) {
    if (Population[i].genes[j] == 1) sum += int32_t(1) << j;
  }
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
  for (int i = 1; i < kPopulationSize; ++i) {
    const Individual record = Population[i];
    int j = i - 1;
    // Strictly greater: a record never passes one of equal fitness, so ties keep their order.
    while (j >= 0 && Population[j].fitness > record.fitness) {
      Population[j + 1] = Population[j];
      --j;
    }
    Population[j + 1] = record;
  }
}

float MeanFitness() {
  long double sum = 0;
  for (const Individual& individual : Population) sum += individual.fitness;
  return sim_internal::meanOfSum(sum);
}

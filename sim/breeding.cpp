// Truncation selection with optional crossover and point mutation.
#include "sim/breeding.h"

#include <algorithm>

#include "internal.h"
#include "sim/population.h"

namespace {
constexpr int kCrossover = 12;  // genes 0..11 from the first parent, 12..23 from the second
}

namespace sim_internal {

void breedNextGeneration(uint32_t& randomState, Individual (&population)[kPopulationSize],
                         Individual (&offspring)[kPopulationSize], int16_t selectionCut,
                         int16_t mutationPercent, int16_t sexualPercent) {
  // 100 - cut is the bound of a parent draw; outside 0..99 it would be no valid bound and
  // the parent index could leave the table.
  const int16_t cut = std::clamp<int16_t>(selectionCut, 0, kPopulationSize - 1);
  const int16_t eligible = int16_t(kPopulationSize - cut);

  const Bound percent(100);
  const Bound parent(eligible);
  uint32_t state = randomState;
  for (Individual& child : offspring) {
    bool sexual = true;
    if (sexualPercent < 100) sexual = drawBelow(state, percent) < sexualPercent;
    const int16_t p1 = int16_t(cut + drawBelow(state, parent));
    const int16_t p2 = sexual ? int16_t(cut + drawBelow(state, parent)) : p1;

    std::copy_n(population[p1].genes, kCrossover, child.genes);
    std::copy_n(population[p2].genes + kCrossover, kGeneCount - kCrossover,
                child.genes + kCrossover);
    // All 24 draws are made whatever the percentage, so the draw sequence does not depend on
    // it; where the outcome is known beforehand, the draws are only taken.
    if (mutationPercent <= 0) {
      for (int k = 0; k < kGeneCount; ++k) skipBelow(state, percent);
    } else if (mutationPercent >= 100) {
      for (int16_t& gene : child.genes) {
        skipBelow(state, percent);
        gene = int16_t(1 - gene);
      }
    } else {
      for (int16_t& gene : child.genes) {
        if (drawBelow(state, percent) < mutationPercent) gene = int16_t(1 - gene);
      }
    }
  }
  randomState = state;
  for (int i = 0; i < kPopulationSize; ++i) {
    std::copy_n(offspring[i].genes, kGeneCount, population[i].genes);
  }
}

}  // namespace sim_internal

void BreedNextGeneration(int16_t SelectionCut, int16_t mutationPercent, int16_t sexualPercent) {
  sim_internal::breedNextGeneration(sim_internal::randomState, Population, Offspring, SelectionCut,
                                    mutationPercent, sexualPercent);
}

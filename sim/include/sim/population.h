// The simulated organisms: a fixed table of 100 individuals of 24 two-valued genes, their
// fitness, their ranking and the mean fitness of a generation.
#pragma once

#include <cstdint>

inline constexpr int16_t kPopulationSize = 100;
inline constexpr int16_t kGeneCount = 24;

// Gene j stands for the bit of weight 2^j. The fitness is valid after EvaluateFitness and
// travels with the record when RankPopulation moves it.
struct Individual {
  int16_t genes[kGeneCount];
  float fitness;
};

// After RankPopulation, index 0 holds the least fit and index 99 the fittest.
extern Individual Population[kPopulationSize];
// Where breeding builds the children; only its genes are ever written or read.
extern Individual Offspring[kPopulationSize];
// The divisor of every fitness, 2^24; every experiment sets it again before it is used.
extern int32_t GenomeMaximum;

// Every gene of every individual from DrawBelow(2), individual by individual, gene 0
// first: 2400 draws. Fitness fields are left alone.
void InitPopulation();

// The genes of individual i read as a 24-bit number; a gene holding anything but 1 adds
// nothing. 0 for an index outside the table.
int32_t GenomeValue(int16_t i);

// Fitness of every individual: GenomeValue / GenomeMaximum.
void EvaluateFitness();

// Stable insertion sort, ascending by fitness, moving whole records.
void RankPopulation();

// Mean of the 100 fitness values: their sum times the single-precision 0.01, rounded once.
float MeanFitness();

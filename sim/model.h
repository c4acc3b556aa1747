// Inside the general model's engine: the window of states the runs read their draws from,
// the tables of a runner, the choice of code; for the engine and its tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "internal.h"
#include "model_generator.h"
#include "sim/experiment_object.h"
#include "sim/model.h"

namespace model_internal {

using sim_internal::belowFraction;
using sim_internal::Bound;
using sim_internal::kHundredth;
using sim_internal::kJump;
using sim_internal::kPercentLimit;
using sim_internal::lowBits;
using sim_internal::outputOf;
using sim_internal::wordAt;

// Consecutive positions of the generator and three bits for each: its output reaches
// kPercentLimit ("suspicious": a draw there may be rejected), its output is odd (a draw below
// 2 there gives 1), and its output % 100 lies below the mutation percentage (a flip).
struct StreamWindow {
  static constexpr int kCapacity = 4096;
  static constexpr int kWords = kCapacity / 64 + 1;  // one more, read but never used
  uint32_t states[kCapacity];
  uint64_t suspicious[kWords];
  uint64_t odd[kWords];
  uint64_t flips[kWords];
};

}  // namespace model_internal

// What a runner keeps between runs.
struct ModelRunner::Tables {
  std::vector<uint64_t> genomes;  // gene k in bit k
  std::vector<uint64_t> ranked;   // the genomes by ascending fitness
  std::vector<uint8_t> ones;      // each genome's count of ones, while ranking by it
  uint32_t histogram[8][256];     // a radix sort's digit counts
  model_internal::StreamWindow window;
  Experiment experiment;  // the program's model runs on the program's fast path
};

namespace model_internal {

// Which code runs a model: the best there is (the program's fast path for the program's
// shape), or the general engine with the vector code every machine has, or with the widest
// the CPU offers (the former where it offers nothing wider).
enum class ModelPath { Best, Portable, Wide };
bool wideModelPathAvailable();
// Seeds the generator and runs a valid model on tables sized for it; returns the state after
// the run's last draw.
uint32_t runModelOn(ModelPath path, ModelRunner::Tables& tables, const Model& model, uint16_t seed,
                    float* means);
// Sizes the tables for a model: they only grow.
void prepareTables(ModelRunner::Tables& tables, const Model& model);

// The mean of a generation: the exact sum of its fitness values times the single-precision
// 1/N, rounded once. The fitness values sum to numerator / 2^L (value) or numerator / L
// (ones).
float meanOf(unsigned __int128 numerator, const Model& model);

}  // namespace model_internal

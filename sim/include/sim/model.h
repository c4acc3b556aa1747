// The general model: any population, genome length and number of generations, fitness as
// the genome's value or its count of ones, crossover at the middle or gene by gene. With the
// program's settings a run gives what Experiment gives, bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/experiment_object.h"

enum class Fitness : uint8_t {
  Value,  // gene k (0-based, in the order drawn) is worth 2^k; the sum over 2^L
  Ones,   // the number of genes that are 1, over L
};
enum class Crossover : uint8_t {
  Half,     // genes 0..L/2-1 from the first parent, the rest from the second
  Uniform,  // each gene from the first or the second parent by a draw below 2 (0 the first)
};

// What one run breeds. The defaults are the program's experiment at percentage 0.
struct Model {
  static constexpr int32_t kMinPopulation = 2, kMaxPopulation = 32767;
  static constexpr int32_t kMinGenes = 1, kMaxGenes = 64;
  static constexpr int32_t kMinGenerations = 1, kMaxGenerations = 100000;
  // Mutation and sexual shares are compared as signed 16-bit values: 0 or less never, 100
  // or more always.
  static constexpr int32_t kMinShare = INT16_MIN, kMaxShare = INT16_MAX;

  int32_t population = kPopulationSize;  // N
  int32_t genes = kGeneCount;            // L
  int32_t generations = kGenerationCount;
  Fitness fitness = Fitness::Value;
  Crossover crossover = Crossover::Half;
  int32_t cut = 3;       // lowest-ranked individuals barred from parenthood, 0..N-1
  int32_t mutation = 0;  // chance in percent that each gene of a child flips
  int32_t sexual = 0;    // chance in percent that a child has two parents

  // Why the model cannot run, naming the option at fault, or empty when it can. Given the
  // percentage the cut was derived from, a cut that leaves no parent names that percentage.
  std::string validate(std::optional<int32_t> cutFromPercent = std::nullopt) const;

  // The program's population, genes, generations, fitness and crossover: runs of such a
  // model are the program's experiments.
  bool programShape() const;

  // The cut, mutation and sexual share of an experiment.
  Model& set(const ExperimentSettings& settings) {
    cut = settings.selectionCut;
    mutation = settings.mutationPercent;
    sexual = settings.sexualPercent;
    return *this;
  }

  friend bool operator==(const Model&, const Model&) = default;
};

// The generator draws a run of the model makes, on average: what a sweep's time grows with
// (a draw is a step of the generator, and an output drawn again one more). N L for the
// first genomes; then in each of G generations, for each of N children, a draw for whether
// it has two parents (none when the sexual share is 100 or more), one per parent, L for its
// mutations (made whatever the share), and with uniform crossover L for the genes of a
// child of two parents, who are a share p = min(max(sexual, 0), 100) / 100 of them:
//   N L + G N ([sexual < 100] + 1 + p + L + [uniform] p L)
inline double expectedDraws(const Model& m) {
  const double n = m.population, genes = m.genes, generations = m.generations;
  const double p = double(m.sexual < 0 ? 0 : m.sexual > 100 ? 100 : m.sexual) / 100;
  const double perChild = (m.sexual < 100 ? 1 : 0) + 1 + p + genes +
                          (m.crossover == Crossover::Uniform ? p * genes : 0);
  return n * genes + generations * n * perChild;
}

// Runs models: one runner per thread. The population tables grow to the largest model run
// and are then reused, so a sweep's runs allocate nothing.
class ModelRunner {
 public:
  ModelRunner();
  ~ModelRunner();
  ModelRunner(const ModelRunner&) = delete;
  ModelRunner& operator=(const ModelRunner&) = delete;

  // Seeds the generator (as SeedRandom) and runs the model, which must be valid: means[g]
  // is the mean fitness of generation g, g = 0..generations-1.
  void run(const Model& model, uint16_t seed, float* means);

  // The whole generator state after the last run: every draw of every generation, the last
  // generation's breeding included.
  uint32_t randomState() const { return randomState_; }

  // Bytes the runner holds for its tables.
  std::size_t bytesHeld() const;

  struct Tables;

 private:
  std::unique_ptr<Tables> tables_;
  uint32_t randomState_ = 1;
};

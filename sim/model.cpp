// The general model's engine: validation, the mean of a generation, and the run, on the
// program's fast path for the program's shape and on an engine of its own for any other.
//
// The general run works as the program's fast path does: the generator's states are made in
// blocks ahead of the draws by jump-ahead in vector lanes, each with a bit telling whether a
// draw there might be rejected and the outcomes a draw below 2 or a mutation draw there would
// have. A child whose draws meet no possible rejection takes its crossover and mutations as
// whole words of those bits; only near a rejection are the draws made one by one.
#include "sim/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "model.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_MODEL_X86 1
#else
#define TAVRIN_MODEL_X86 0
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

std::string outside(const char* option, int64_t low, int64_t high, int64_t value) {
  return std::string(option) + " must lie between " + std::to_string(low) + " and " +
         std::to_string(high) + ", not " + std::to_string(value);
}

}  // namespace

std::string Model::validate(std::optional<int32_t> cutFromPercent) const {
  if (population < kMinPopulation || population > kMaxPopulation)
    return outside("--population", kMinPopulation, kMaxPopulation, population);
  if (genes < kMinGenes || genes > kMaxGenes)
    return outside("--genes", kMinGenes, kMaxGenes, genes);
  if (generations < kMinGenerations || generations > kMaxGenerations)
    return outside("--generations", kMinGenerations, kMaxGenerations, generations);
  if (fitness != Fitness::Value && fitness != Fitness::Ones)
    return "--fitness must be value or ones";
  if (crossover != Crossover::Half && crossover != Crossover::Uniform)
    return "--crossover must be half or uniform";
  if (mutation < kMinShare || mutation > kMaxShare)
    return outside("--mutation", kMinShare, kMaxShare, mutation);
  if (sexual < kMinShare || sexual > kMaxShare)
    return outside("--sexual", kMinShare, kMaxShare, sexual);
  if (cut >= population) {
    const std::string leaves = "leaves no parent in a population of " + std::to_string(population) +
                               " (the cut must lie below it)";
    if (cutFromPercent) {
      return "--percent " + std::to_string(*cutFromPercent) + " gives a cut of " +
             std::to_string(cut) + ", which " + leaves;
    }
    return "--cut " + std::to_string(cut) + " " + leaves;
  }
  if (cut < 0) return outside("--cut", 0, population - 1, cut);
  return {};
}

bool Model::programShape() const {
  return population == kPopulationSize && genes == kGeneCount && generations == kGenerationCount &&
         fitness == Fitness::Value && crossover == Crossover::Half;
}

namespace model_internal {

namespace {

// x * 2^exponent rounded once to single precision, for a whole number x below 2^127 and a
// result in the normal range: x is cut to at most 62 bits with the bits cut away kept as
// one sticky bit below the rounding position, so that the conversion's one rounding is the
// rounding of x itself.
float roundScaled(unsigned __int128 x, int exponent) {
  int shift = 0;
  while ((x >> shift) >= (unsigned __int128)(1) << 62) ++shift;
  uint64_t kept = uint64_t(x >> shift);
  if (shift > 0 && (x & (((unsigned __int128)(1) << shift) - 1)) != 0) kept |= 1;
  return std::ldexp(static_cast<float>(int64_t(kept)), exponent + shift);
}

}  // namespace

float meanOf(unsigned __int128 numerator, const Model& model) {
  if (numerator == 0) return 0.0f;
  // The single-precision 1/N is m * 2^e with m a whole number of 24 bits.
  int exponent = 0;
  const float reciprocal = std::frexp(1.0f / static_cast<float>(model.population), &exponent);
  const auto m = uint64_t(std::ldexp(reciprocal, 24));
  exponent -= 24;
  if (model.fitness == Fitness::Value) {
    // numerator < N * 2^64 < 2^79: the product with m stays below 2^103.
    return roundScaled(numerator * m, exponent - model.genes);
  }
  // numerator * m < 2^21 * 2^24; shifted by 10 bits and divided by L <= 64, at least 2^27
  // remains, and the remainder becomes the sticky bit below the rounding position.
  const uint64_t scaled = uint64_t(numerator) * m << 10;
  const uint64_t quotient = scaled / uint64_t(model.genes);
  const uint64_t sticky = scaled % uint64_t(model.genes) != 0 ? 1 : 0;
  return roundScaled(quotient | sticky, exponent - 10);
}

namespace {

#define KERNEL_NS portable
#define KERNEL_TARGET
#define KERNEL_BYTES 16
#define KERNEL_AVX2 0
#include "model_kernel.inc"
#undef KERNEL_NS
#undef KERNEL_TARGET
#undef KERNEL_BYTES
#undef KERNEL_AVX2

#if TAVRIN_MODEL_X86
#define KERNEL_NS wide
#define KERNEL_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define KERNEL_BYTES 32
#define KERNEL_AVX2 1
#include "model_kernel.inc"
#undef KERNEL_NS
#undef KERNEL_TARGET
#undef KERNEL_BYTES
#undef KERNEL_AVX2
#endif

}  // namespace

bool wideModelPathAvailable() {
#if TAVRIN_MODEL_X86
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

void prepareTables(ModelRunner::Tables& tables, const Model& model) {
  const auto n = std::size_t(model.population);
  if (tables.genomes.size() < n) {
    tables.genomes.resize(n);
    tables.ranked.resize(n);
    tables.ones.resize(n);
  }
}

uint32_t runModelOn(ModelPath path, ModelRunner::Tables& tables, const Model& model, uint16_t seed,
                    float* means) {
  if (path == ModelPath::Best && model.programShape()) {
    float series[kGenerationCount];
    tables.experiment.seed(seed);
    tables.experiment.run(series, int16_t(model.cut), int16_t(model.mutation),
                          int16_t(model.sexual));
    std::memcpy(means, series, sizeof series);
    return tables.experiment.randomState();
  }
  uint32_t state = seed;
#if TAVRIN_MODEL_X86
  // Asked on every run: a flag the compiler's start-up code has set, no lock needed.
  if (path != ModelPath::Portable && wideModelPathAvailable()) {
    wide::run(tables, model, state, means);
    return state;
  }
#endif
  portable::run(tables, model, state, means);
  return state;
}

}  // namespace model_internal

ModelRunner::ModelRunner() : tables_(std::make_unique<Tables>()) {}
ModelRunner::~ModelRunner() = default;

void ModelRunner::run(const Model& model, uint16_t seed, float* means) {
  model_internal::prepareTables(*tables_, model);
  randomState_ =
      model_internal::runModelOn(model_internal::ModelPath::Best, *tables_, model, seed, means);
}

std::size_t ModelRunner::bytesHeld() const {
  return sizeof(Tables) + tables_->genomes.capacity() * sizeof(uint64_t) +
         tables_->ranked.capacity() * sizeof(uint64_t) + tables_->ones.capacity();
}

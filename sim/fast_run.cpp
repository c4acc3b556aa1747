// The whole experiment in one pass, with each genome held as its 24-bit value, leaving
// exactly what the procedures step by step leave.
//
// The generator's states depend on the seed alone, so they are produced in blocks ahead of
// the draws, several lanes at a time by jump-ahead (the state k steps on is a * state + c
// for constants of k), into a window the draws then read in order. Beside each state the
// fill marks whether its output lies at or above the lowest rejection limit of the run's
// draws ("suspicious") and, with a mutation percentage strictly between 0 and 100, whether
// a mutation draw there would flip. A draw takes one step unless its output is rejected,
// which is rare: a child whose draw positions hold nothing suspicious takes them at fixed
// offsets (mode, parents, then 24 mutations whose flips are read from the marks, or are
// none or all), and only where a suspicious output lies are the draws made one by one. Of
// every value drawn, only the mode and the parents are computed.
//
// Ranking sorts keys (genome, index); equal genomes are equal records, so any order among
// them gives the same table. The mean is the exact integer sum, rounded once.
#include <algorithm>
#include <cstring>
#include <utility>

#include "internal.h"
#include "model_generator.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_SIM_X86 1
#else
#define TAVRIN_SIM_X86 0
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace sim_internal {
namespace {

// What the fill marks beside each state.
struct Marks {
  // A position is suspicious when its output reaches the lowest rejection limit of the
  // draws the run makes there, compared on the state's bits 16..30 in place.
  int32_t suspiciousAbove;
  // Whether to mark flips, and below which fraction (see kHundredth): output % 100 below
  // the mutation percentage, 1..99.
  bool flipBits;
  uint32_t flipBelow;
};

// A window of consecutive positions of the generator, with a bit per position for
// suspicious outputs and for mutation flips: what a draw there, if accepted, would decide.
struct StreamWindow {
  static constexpr int kCapacity = 4096;
  uint32_t states[kCapacity];
  uint64_t suspicious[kCapacity / 64];
  uint64_t flips[kCapacity / 64];
};

#define KERNEL_NS portable
#define KERNEL_TARGET
#define KERNEL_BYTES 16
#define KERNEL_AVX2 0
#include "fast_run_kernel.inc"
#undef KERNEL_NS
#undef KERNEL_TARGET
#undef KERNEL_BYTES
#undef KERNEL_AVX2

#if TAVRIN_SIM_X86
#define KERNEL_NS wide
#define KERNEL_TARGET __attribute__((target("avx2")))
#define KERNEL_BYTES 32
#define KERNEL_AVX2 1
#include "fast_run_kernel.inc"
#undef KERNEL_NS
#undef KERNEL_TARGET
#undef KERNEL_BYTES
#undef KERNEL_AVX2
#endif

struct Kernels {
  void (*fill)(StreamWindow&, int, int, uint32_t, const Marks&);
  void (*rank)(const uint32_t (&)[kPopulationSize], uint32_t (&)[kPopulationSize]);
};
constexpr Kernels kPortable{portable::fill, portable::rank};
#if TAVRIN_SIM_X86
constexpr Kernels kWide{wide::fill, wide::rank};
#endif

inline uint32_t outputAt(uint32_t state) { return outputOf(state); }

// Bits i..i+56 of a bit array, in the low bits (i + 64 within the array; the bits above
// them may hold later ones).
inline uint64_t bitsAt(const uint64_t* words, int i) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The byte holding bit i and the seven after it, in one load.
  uint64_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(words) + (i >> 3), sizeof bits);
  return bits >> (i & 7);
#else
  const uint64_t low = words[i >> 6], high = words[(i >> 6) + 1];
  const int shift = i & 63;
  return (low >> shift) | ((high << 1) << (63 - shift));
#endif
}

// How many positions the run makes sure lie in the window before it reads at `next`: more
// than one child's draws without rejections (mode, two parents, 24 mutations), and enough
// that bitsAt may read 64 bits from any of them.
constexpr int kAhead = 128;
static_assert(kAhead >= 1 + 2 + kGeneCount && kAhead >= 64);

// The generator as the run consumes it: `next` is the window index of the next position.
class Stream {
 public:
  Stream(const Kernels& kernels, uint32_t state, const Marks& marks)
      : kernels_(kernels), marks_(marks), start_(state) {}

  // Makes at least `ahead` positions from `next` available.
  void ensure(int ahead) {
    if (next + ahead > filled_) refill();
  }

  // One exact draw below a bound: reads outputs until one lies below the limit.
  uint32_t draw(const Bound& bound) {
    for (;;) {
      ensure(1);
      const uint32_t r = outputAt(window.states[next++]);
      if (r < bound.limit) return bound.remainderOf(r);
    }
  }

  int filled() const { return filled_; }

  // The state after the last position taken (a refill keeps that position).
  uint32_t state() const { return next > 0 ? window.states[next - 1] : start_; }

  StreamWindow window;
  int next = 0;

 private:
  // Starts the window at the block holding the last position taken and fills it whole. The
  // positions it held from there on are made again rather than moved: a few hundred states
  // cost less than a copy (which in WebAssembly is a call out to JavaScript).
  void refill() {
    const int keep = next > 0 ? (next - 1) & ~63 : 0;
    if (keep > 0) start_ = window.states[keep - 1];
    next -= keep;
    kernels_.fill(window, 0, StreamWindow::kCapacity, start_, marks_);
    filled_ = StreamWindow::kCapacity;
  }

  const Kernels& kernels_;
  Marks marks_;
  uint32_t start_;  // the state before position 0
  int filled_ = 0;
};

// The 24 mutation draws of a child one by one, as far as they need it: runs of positions
// without a suspicious output are accepted draws whose flips are marked already; only a
// suspicious output is looked at. Returns the flips, gene k in bit k.
uint32_t mutateExactly(Stream& stream, const Bound& percent, int mutationPercent, bool flipBits,
                       uint32_t fixedFlips) {
  uint32_t flips = 0;
  int k = 0;
  while (k < kGeneCount) {
    stream.ensure(kAhead);
    const int i = stream.next;
    const uint64_t suspicious = bitsAt(stream.window.suspicious, i);
    const int run = std::min(kGeneCount - k, suspicious ? __builtin_ctzll(suspicious) : 64);
    if (run > 0) {
      if (flipBits) {
        flips |= (uint32_t(bitsAt(stream.window.flips, i)) & ((1u << run) - 1)) << k;
      }
      k += run;
      stream.next += run;
      continue;
    }
    const uint32_t r = outputAt(stream.window.states[i]);
    ++stream.next;
    if (r >= percent.limit) continue;  // drawn again
    if (flipBits && int(percent.remainderOf(r)) < mutationPercent) flips |= 1u << k;
    ++k;
  }
  return flipBits ? flips : fixedFlips;
}

// What every child of a run draws against.
struct BreedingDraws {
  int cut;
  Bound parent, percent;
  int mutationPercent, sexualPercent;
  uint32_t fixedFlips;   // the flips when they do not depend on the draws: none or all
  uint32_t sexualBelow;  // the fraction (see kHundredth) of the sexual percentage
};

// The 100 children of a generation from the ranked genomes, into genomes. With a mode
// draw (sexual percentage below 100) or without; with flips marked (mutation percentage
// 1..99) or fixed.
template <bool kModeDraw, bool kFlipBits>
void breed(Stream& stream, const BreedingDraws& d, const uint32_t (&ranked)[kPopulationSize],
           uint32_t (&genomes)[kPopulationSize]) {
  constexpr int kFirst = kModeDraw ? 1 : 0;  // offset of the first parent's draw
  // The positions of all the draws of a child with two parents when none is rejected.
  constexpr uint64_t kChildSpan = (uint64_t(1) << (kFirst + 2 + kGeneCount)) - 1;
  const uint32_t cut = uint32_t(d.cut);
  int i = stream.next;
  for (uint32_t& child : genomes) {
    if (i + kAhead > stream.filled()) {
      stream.next = i;
      stream.ensure(kAhead);
      i = stream.next;
    }
    const StreamWindow& w = stream.window;
    uint32_t p1, p2, flips = d.fixedFlips;
    if ((bitsAt(w.suspicious, i) & kChildSpan) == 0) {
      // Nothing suspicious where the child's draws lie, with one parent or two: one test for
      // the whole child, and the one value its length depends on in one multiplication.
      const uint32_t sexual =
          kModeDraw ? uint32_t(outputAt(w.states[i]) * kHundredth < d.sexualBelow) : 1u;
      p1 = cut + d.parent.remainderOf(outputAt(w.states[i + kFirst]));
      const uint32_t second = cut + d.parent.remainderOf(outputAt(w.states[i + kFirst + 1]));
      p2 = p1 ^ ((p1 ^ second) & (0u - sexual));  // without a branch on a coin toss
      i += kFirst + 1 + int(sexual);
      if (kFlipBits) flips = uint32_t(bitsAt(w.flips, i)) & 0xFFFFFFu;
      i += kGeneCount;
    } else {
      // The mode and parents drawn one by one; the 24 mutation draws then lie at the next 24
      // positions unless one of them is rejected.
      stream.next = i;
      const bool sexual = !kModeDraw || int(stream.draw(d.percent)) < d.sexualPercent;
      p1 = cut + stream.draw(d.parent);
      p2 = sexual ? cut + stream.draw(d.parent) : p1;
      stream.ensure(kAhead);
      i = stream.next;
      if ((bitsAt(stream.window.suspicious, i) & 0xFFFFFFu) == 0) {
        if (kFlipBits) flips = uint32_t(bitsAt(stream.window.flips, i)) & 0xFFFFFFu;
        i += kGeneCount;
      } else {
        flips = mutateExactly(stream, d.percent, d.mutationPercent, kFlipBits, d.fixedFlips);
        i = stream.next;
      }
    }
    child = ((ranked[p1] & 0xFFFu) | (ranked[p2] & 0xFFF000u)) ^ flips;
  }
  stream.next = i;
}

void unpack(uint32_t genome, int16_t (&genes)[kGeneCount]) {
  for (int j = 0; j < kGeneCount; ++j) genes[j] = int16_t((genome >> j) & 1);
}

// The mean of a generation from the sum S of its genome values: the fitness values are
// S / 2^24 in all, and 0.01f is 10737418 / 2^30, so the exact product is S * 10737418 /
// 2^54. The integer product needs at most 55 bits; its conversion is the one rounding,
// to nearest with ties to even, and the power of two after it is exact.
float meanOfGenomeSum(int64_t sum) {
  return static_cast<float>(sum * int64_t(10737418)) * 0x1p-54f;
}

int16_t runFast(const Kernels& kernels, uint32_t& randomState,
                Individual (&population)[kPopulationSize], Individual (&offspring)[kPopulationSize],
                float (&series)[kGenerationCount], int16_t selectionCut, int16_t mutationPercent,
                int16_t sexualPercent) {
  const int cut = std::clamp<int>(selectionCut, 0, kPopulationSize - 1);
  const Bound coin(2), percent(100), parent(int16_t(kPopulationSize - cut));
  const int32_t lowestLimit = int32_t(std::min(percent.limit, parent.limit));
  const bool flipBits = mutationPercent > 0 && mutationPercent < 100;
  const uint32_t fixedFlips = mutationPercent >= 100 ? 0xFFFFFFu : 0u;
  const Marks marks{(lowestLimit << 16) - 1, flipBits,
                    flipBits ? belowFraction(mutationPercent) : 0u};
  Stream stream(kernels, randomState, marks);

  uint32_t genomes[kPopulationSize];
  for (uint32_t& genome : genomes) {
    stream.ensure(kAhead);
    const uint32_t* states = stream.window.states + stream.next;
    // The coin's limit lies above the lowest limit: no suspicious output, no rejection.
    if ((bitsAt(stream.window.suspicious, stream.next) & 0xFFFFFFu) == 0) {
      uint32_t g = 0;
      for (int j = 0; j < kGeneCount; ++j) g |= (outputAt(states[j]) & 1u) << j;
      genome = g;
      stream.next += kGeneCount;
    } else {
      uint32_t g = 0;
      for (int j = 0; j < kGeneCount; ++j) g |= stream.draw(coin) << j;
      genome = g;
    }
  }

  uint32_t ranked[kPopulationSize];
  const BreedingDraws draws{cut,
                            parent,
                            percent,
                            mutationPercent,
                            sexualPercent,
                            fixedFlips,
                            sexualPercent < 100 ? belowFraction(sexualPercent) : 0u};
  const bool modeDraw = sexualPercent < 100;
  for (int generation = 0; generation < kGenerationCount; ++generation) {
    kernels.rank(genomes, ranked);
    int64_t sum = 0;
    for (uint32_t genome : genomes) sum += genome;
    series[generation] = meanOfGenomeSum(sum);
    if (modeDraw) {
      flipBits ? breed<true, true>(stream, draws, ranked, genomes)
               : breed<true, false>(stream, draws, ranked, genomes);
    } else {
      flipBits ? breed<false, true>(stream, draws, ranked, genomes)
               : breed<false, false>(stream, draws, ranked, genomes);
    }
  }

  for (int i = 0; i < kPopulationSize; ++i) {
    unpack(genomes[i], population[i].genes);
    unpack(genomes[i], offspring[i].genes);
    // Exact: a whole number below 2^24 times a power of two.
    population[i].fitness = static_cast<float>(ranked[i]) * 0x1p-24f;
  }
  randomState = stream.state();
  return kGenerationCount;
}

}  // namespace

// Asked on every run: the answer is a flag the compiler's start-up code has set, and no
// shared state is written, so that runs on many threads need no lock.
bool widePathAvailable() {
#if TAVRIN_SIM_X86
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

namespace {
const Kernels& kernelsFor(RunPath path) {
#if TAVRIN_SIM_X86
  if (path == RunPath::Wide && widePathAvailable()) return kWide;
#endif
  (void)path;
  return kPortable;
}
}  // namespace

int16_t runExperimentOn(RunPath path, uint32_t& state, Individual (&population)[kPopulationSize],
                        Individual (&offspring)[kPopulationSize], float (&series)[kGenerationCount],
                        int16_t selectionCut, int16_t mutationPercent, int16_t sexualPercent) {
  if (path == RunPath::Stepwise) {
    return runExperimentStepwise(state, population, offspring, series, selectionCut,
                                 mutationPercent, sexualPercent);
  }
  return runFast(kernelsFor(path), state, population, offspring, series, selectionCut,
                 mutationPercent, sexualPercent);
}

void rankGenomesOn(RunPath path, const uint32_t (&genomes)[kPopulationSize],
                   uint32_t (&ranked)[kPopulationSize]) {
  kernelsFor(path).rank(genomes, ranked);
}

int16_t runExperiment(uint32_t& state, Individual (&population)[kPopulationSize],
                      Individual (&offspring)[kPopulationSize], float (&series)[kGenerationCount],
                      int16_t selectionCut, int16_t mutationPercent, int16_t sexualPercent) {
  return runFast(kernelsFor(RunPath::Wide), state, population, offspring, series, selectionCut,
                 mutationPercent, sexualPercent);
}

}  // namespace sim_internal

// The experiment in WebAssembly, run under node: microseconds per experiment as Plot runs
// it (percentages 0, 50 and 99), each from a fresh seed, over several rounds. Given the
// native figure (--native MICROSECONDS, e.g. from bench_sim's experiment/percent:50), it
// prints the ratio WebAssembly / native as well.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/experiment_object.h"

namespace {

constexpr int16_t kPercents[] = {0, 50, 99};
constexpr int kRounds = 7;
constexpr int kPerRound = 2000;

// Distinct seeds spread over the 16 bits: no run repeats its predecessor's.
uint16_t seedOf(int k) { return uint16_t(k * 40503); }

float checksum = 0;  // keeps the results alive

// Microseconds per experiment over one round, starting from seed index `first`.
double roundOf(int16_t percent, int first) {
  Experiment experiment;
  float series[kGenerationCount];
  const auto start = std::chrono::steady_clock::now();
  for (int k = first; k < first + kPerRound; ++k) {
    experiment.seed(seedOf(k));
    experiment.run(series, plotSettings(percent));
    checksum += series[kGenerationCount - 1];
  }
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kPerRound;
}

}  // namespace

int main(int argc, char** argv) {
  double native = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--native") == 0) native = std::atof(argv[i + 1]);
  }
  roundOf(50, 0);  // lets the engine compile the optimised code before anything is timed
  int first = kPerRound;
  for (int16_t percent : kPercents) {
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r, first += kPerRound) rounds.push_back(roundOf(percent, first));
    std::sort(rounds.begin(), rounds.end());
    const double median = rounds[rounds.size() / 2];
    std::printf("experiment/percent:%d  %.1f us per experiment (median of %d rounds; %.1f..%.1f)",
                percent, median, kRounds, rounds.front(), rounds.back());
    if (native > 0 && percent == 50) std::printf("  WebAssembly / native %.2f", median / native);
    std::printf("\n");
  }
  return checksum < 0 ? 1 : 0;
}

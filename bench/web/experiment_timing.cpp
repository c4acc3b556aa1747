// Times the experiment Plot runs (percentage 50: cut 13, no mutation, half sexual), each
// from a fresh seed, for the web benchmark's browser-to-native ratio. The same source is
// the native tool (web_experiment_native COUNT) and, in the browser build, a module whose
// timeExperiments the benchmark page calls.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sim/experiment.h"
#include "sim/random.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#define TAVRIN_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define TAVRIN_EXPORT extern "C"
#endif

namespace {
float checksum = 0;  // keeps the results alive
}

// Milliseconds per experiment over `count` experiments, seeds first, first + 1, ...
TAVRIN_EXPORT double timeExperiments(int count, int firstSeed) {
  float series[kGenerationCount];
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    SeedRandom(uint16_t(firstSeed + i));
    RunExperiment(series, 13, 0, 50);
    checksum += series[kGenerationCount - 1];
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / count;
}

TAVRIN_EXPORT double lastChecksum() { return double(checksum); }

#ifndef __EMSCRIPTEN__
int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int firstSeed = argc > 2 ? std::atoi(argv[2]) : 1;
  const double ms = timeExperiments(count > 0 ? count : 2000, firstSeed);
  std::printf("%.6f\n", ms);
  return checksum < 0 ? 1 : 0;
}
#endif

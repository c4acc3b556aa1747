// One experiment's series as tavrin-sim prints it, from the simulation alone, for the
// browser build: the WebAssembly simulation must give the native tool's bytes.
//   sim_series PERCENT SEED [CUT MUTATION SEXUAL]   (defaults as Tavrin's Plot: 3 + P/5, 0, P)
#include <cstdio>
#include <cstdlib>

#include "sim/experiment.h"
#include "sim/random.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    std::fprintf(stderr, "usage: sim_series PERCENT SEED [CUT MUTATION SEXUAL]\n");
    return 2;
  }
  const int percent = std::atoi(argv[1]);
  const auto seed = uint16_t(std::atoi(argv[2]));
  const auto cut = int16_t(argc == 6 ? std::atoi(argv[3]) : 3 + percent / 5);
  const auto mutation = int16_t(argc == 6 ? std::atoi(argv[4]) : 0);
  const auto sexual = int16_t(argc == 6 ? std::atoi(argv[5]) : percent);
  float series[kGenerationCount];
  SeedRandom(seed);
  RunExperiment(series, cut, mutation, sexual);
  std::puts("generation,mean_fitness");
  for (int g = 0; g < kGenerationCount; ++g) std::printf("%d,%.9g\n", g, double(series[g]));
  return 0;
}

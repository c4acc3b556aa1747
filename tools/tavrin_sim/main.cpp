// tavrin-sim: runs the experiment Tavrin's Plot runs and prints its series, so that runs
// can be compared, scripted and reproduced from a seed.
#include <cstdio>

#include "options.h"
#include "sim/experiment.h"
#include "sim/random.h"
#include "tavrin/windows.h"

int main(int argc, char** argv) {
  const ParsedArguments parsed = parseArguments({argv + 1, size_t(argc > 0 ? argc - 1 : 0)});
  switch (parsed.action) {
    case ParsedArguments::Action::Help:
      std::fputs(usageText(), stdout);
      return 0;
    case ParsedArguments::Action::Error:
      std::fprintf(stderr, "tavrin-sim: %s (see --help)\n", parsed.error.c_str());
      return 2;
    case ParsedArguments::Action::Run:
      break;
  }
  const SimOptions& options = parsed.options;
  const uint16_t seed = options.seedGiven ? options.seed : LOWORD(GetTickCount());
  std::fprintf(stderr, "tavrin-sim: seed %u\n", unsigned(seed));

  float series[kGenerationCount];
  SeedRandom(seed);
  RunExperiment(series, options.cut, options.mutation, options.sexual);

  std::puts("generation,mean_fitness");
  // Nine significant digits read back as the same single-precision value.
  for (int g = 0; g < kGenerationCount; ++g) std::printf("%d,%.9g\n", g, double(series[g]));
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tavrin-sim: cannot write the results\n");
    return 1;
  }
  return 0;
}

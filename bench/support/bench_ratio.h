// Benchmarks that print their result as a ratio to a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tavrin::bench {

// A memcpy of a width × height framebuffer of 32-bit pixels: the usual baseline.
inline void copyFramebuffer(benchmark::State& state, int width, int height) {
  std::vector<uint32_t> from(size_t(width) * size_t(height), 0x123456), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

// Keeps each benchmark's time per iteration, so the ratio can be printed at the end: the
// wall-clock time, and the CPU time of the benchmark's own thread, which a machine shared
// with other work disturbs less.
class RatioRecorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        seconds[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);
        cpuSeconds[run.run_name.str()] = run.cpu_accumulated_time / double(run.iterations);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpuSeconds;
};

// Runs the registered benchmarks and prints measured ÷ baseline with its goal.
inline int runAndPrintRatio(int argc, char** argv, const std::string& measured,
                            const std::string& baseline, const char* label, double goal) {
  benchmark::Initialize(&argc, argv);
  RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  auto m = recorder.seconds.find(measured);
  auto b = recorder.seconds.find(baseline);
  if (m == recorder.seconds.end() || b == recorder.seconds.end() || b->second <= 0) return 0;
  std::printf("%s: %.2f (goal: at most %g)\n", label, m->second / b->second, goal);
  return 0;
}

}  // namespace tavrin::bench

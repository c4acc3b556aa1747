// Start-up time and peak memory of a window through Tavrin's SDL backend, against the
// least an SDL program can do (minimal_window), measured in the same run; prints the
// ratio. Runs itself under its own Xvfb (xvfb-run) so that results do not depend on
// the desktop it was started from.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Totals {
  double seconds = 0;
  long iterations = 0;
  long peakKb = 0;
};
std::map<std::string, Totals> totals;

// One start of the program to completion: wall time, and its peak resident memory.
bool runOnce(const char* program, double& seconds, long& peakKb) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peakKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startWindow(benchmark::State& state, const char* name, const char* program) {
  Totals& t = totals[name];
  for (auto _ : state) {
    double seconds = 0;
    long peakKb = 0;
    if (!runOnce(program, seconds, peakKb)) {
      state.SkipWithError("the program failed (no display?)");
      return;
    }
    state.SetIterationTime(seconds);
    t.seconds += seconds;
    ++t.iterations;
    t.peakKb = std::max(t.peakKb, peakKb);
  }
  state.counters["peak_MB"] = double(t.peakKb) / 1024.0;
}

}  // namespace

BENCHMARK_CAPTURE(startWindow, minimal_window, "minimal_window", MINIMAL_WINDOW)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startWindow, backend_window, "backend_window", BACKEND_WINDOW)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startWindow, program_window, "program_window", PROGRAM_WINDOW)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("TAVRIN_BENCH_XVFB")) {
    setenv("TAVRIN_BENCH_XVFB", "1", 1);
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                            const_cast<char*>("-s"),
                            const_cast<char*>("-screen 0 1024x768x24 -nolisten tcp"), argv[0]};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::fprintf(stderr, "bench_sdl_startup: xvfb-run not found; running on DISPLAY as it is\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Totals& base = totals["minimal_window"];
  for (const char* name : {"backend_window", "program_window"}) {
    const Totals& ours = totals[name];
    if (base.iterations && ours.iterations && base.peakKb) {
      std::printf(
          "%s / minimal_window: start-up %.2f, peak memory %.2f (goal: at most 1.25)\n", name,
          (ours.seconds / double(ours.iterations)) / (base.seconds / double(base.iterations)),
          double(ours.peakKb) / double(base.peakKb));
    }
  }
  return 0;
}

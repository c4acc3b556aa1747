// A whole sweep through the sweep library (runs, summaries, the runs table, reach), on one
// thread and on one per core, fresh seeds every iteration. Printed: the scaling efficiency
// = one-thread time / (threads x all-thread time) per experiment (goal: at least 0.85), and
// the sweep's time per experiment against a bare loop of Experiment runs on one thread: the
// summaries, reach table and runs table the library adds on top of the experiments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "sim/experiment_object.h"
#include "sweep/sweep.h"

namespace {

constexpr int kConditions = 4;
constexpr int kSeedsPerThread = 4096;
constexpr int kRounds = 2;

// Takes the bytes and drops them, as a fast disk would.
class Discard : public sweep::Output {
 public:
  bool summary(std::string_view text) override { return bytes += text.size(), true; }
  bool runs(std::string_view text) override { return bytes += text.size(), true; }
  void progress(std::size_t, std::size_t) override {}
  std::size_t bytes = 0;
};

// A new block of seeds for every call, so that no run repeats one of an earlier iteration.
std::vector<uint16_t> freshSeeds(std::size_t count) {
  static uint32_t next = 0;
  std::vector<uint16_t> seeds(count);
  for (uint16_t& s : seeds) s = uint16_t((next++ * 40503u) & 0xFFFFu);
  return seeds;
}

sweep::Request requestFor(unsigned threads) {
  sweep::Request r;
  for (int c = 0; c < kConditions; ++c)
    r.conditions.push_back(sweep::plotCondition(int16_t(c * 33)));
  r.seeds = freshSeeds(std::size_t(kSeedsPerThread) * threads / kConditions);
  r.runsTable = true;
  r.reach = 0.9;
  r.plot = true;
  r.threads = threads;
  return r;
}

void sweepOn(benchmark::State& state, unsigned threads) {
  for (auto _ : state) {
    state.PauseTiming();
    const sweep::Request request = requestFor(threads);
    Discard out;
    state.ResumeTiming();
    const sweep::Results results = sweep::run(request, out);
    benchmark::DoNotOptimize(results.reachTable.data());
  }
  state.SetItemsProcessed(state.iterations() * kSeedsPerThread * threads);
}

// The same experiments in a plain loop on one thread: what the sweep adds shows against it.
void bareRuns(benchmark::State& state) {
  Experiment experiment;
  float series[kGenerationCount];
  for (auto _ : state) {
    state.PauseTiming();
    const sweep::Request request = requestFor(1);
    state.ResumeTiming();
    for (const sweep::Condition& c : request.conditions)
      for (const uint16_t seed : request.seeds) {
        experiment.seed(seed);
        experiment.run(series, int16_t(c.model.cut), int16_t(c.model.mutation),
                       int16_t(c.model.sexual));
        benchmark::DoNotOptimize(series);
      }
  }
  state.SetItemsProcessed(state.iterations() * kSeedsPerThread);
}

std::string nameOf(const char* what, unsigned threads, int round) {
  return std::string(what) + "/threads:" + std::to_string(threads) +
         "/round:" + std::to_string(round);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (int round = 1; round <= kRounds; ++round) {
    benchmark::RegisterBenchmark(nameOf("bare", 1, round).c_str(), bareRuns)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const unsigned threads : {1u, cores})
      benchmark::RegisterBenchmark(nameOf("sweep", threads, round).c_str(), sweepOn, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  tavrin::bench::RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  const auto timeOf = [&](const std::string& name) {
    const auto it = recorder.seconds.find(name + "/real_time");
    return it == recorder.seconds.end() ? 0.0 : it->second;
  };
  std::printf(
      "\nsweep through the library: scaling efficiency on %u threads = one-thread time / (%u x "
      "all-thread time) per experiment (goal: at least 0.85); one-thread sweep / bare "
      "experiments: what the summaries and tables add\n",
      cores, cores);
  for (int round = 1; round <= kRounds; ++round) {
    const double one = timeOf(nameOf("sweep", 1, round));
    const double all = timeOf(nameOf("sweep", cores, round));
    const double bare = timeOf(nameOf("bare", 1, round));
    if (one <= 0 || all <= 0 || bare <= 0) continue;
    std::printf("  round %d: efficiency %.2f; sweep / bare %.2f\n", round, one / all, one / bare);
  }
  return 0;
}

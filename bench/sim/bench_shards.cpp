// A sweep split into shards against the sweep in one piece, as a cluster would run it on four
// cores: four one-thread tavrin-sim processes, each a shard (--shard K/4), all at once, then
// their merge into the package, against one process on four threads writing the same
// package. And the merge against reading its shards' bytes. Printed per round, each round
// with percentages of its own:
//   (4 shards at once + merge) / (one process, 4 threads)   goal: at most 1.05
//   merge / reading the shards' files                        goal: at most 2
//   merge / (reading the shards' files and hashing them)     what the checks bound it to
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "sweep/package.h"
#include "tool_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;
constexpr unsigned kShards = 4;
constexpr int kSeeds = 16384;

std::string percentsOf(int round) { return std::to_string(round) + ":99:10"; }

using bench_tool::Child;
using bench_tool::finish;

Child start(const std::vector<std::string>& args) {
  return bench_tool::start(TAVRIN_SIM_EXE, args, "bench_shards");
}

// A folder of the benchmark's own, emptied for each use.
std::string folder(const std::string& name) {
  std::string path = "/tmp/bench_shards_" + std::to_string(getpid()) + "/" + name;
  fs::remove_all(path);
  fs::create_directories(fs::path(path).parent_path());
  return path;
}

std::vector<std::string> sweepArgs(int round) {
  return {"--percent", percentsOf(round), "--seeds", "0:" + std::to_string(kSeeds - 1), "--reach",
          "0.9",       "--quiet"};
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void runShards(benchmark::State& state, int round, const std::string& shards) {
  std::vector<Child> children;
  for (unsigned k = 0; k < kShards; ++k)
    children.push_back(
        start(with(sweepArgs(round), {"--shard", std::to_string(k) + "/4", "--package",
                                      shards + "/" + std::to_string(k), "--threads", "1"})));
  for (const Child& c : children) finish(c, state);
}

std::vector<std::string> mergeArgs(const std::string& shards, const std::string& package) {
  std::vector<std::string> args{"merge"};
  for (unsigned k = 0; k < kShards; ++k) args.push_back(shards + "/" + std::to_string(k));
  return with(args, {"--package", package, "--threads", std::to_string(kShards), "--quiet"});
}

void shardsAndMerge(benchmark::State& state, int round) {
  for (auto _ : state) {
    const std::string shards = folder("shards"), package = folder("merged");
    fs::create_directories(shards);
    runShards(state, round, shards);
    finish(start(mergeArgs(shards, package)), state);
  }
}

void onePiece(benchmark::State& state, int round) {
  for (auto _ : state) {
    const std::string package = folder("whole");
    finish(
        start(with(sweepArgs(round), {"--package", package, "--threads", std::to_string(kShards)})),
        state);
  }
}

// The merge alone, of shards written before the timing.
void mergeAlone(benchmark::State& state, int round) {
  const std::string shards = folder("kept");
  fs::create_directories(shards);
  runShards(state, round, shards);
  for (auto _ : state) finish(start(mergeArgs(shards, folder("merged-alone"))), state);
}

// Reading every byte of the same shards' files, as the merge must at least.
void readShards(benchmark::State& state, int round) {
  const std::string shards = folder("read");
  fs::create_directories(shards);
  runShards(state, round, shards);
  for (auto _ : state) benchmark::DoNotOptimize(bench_tool::readFilesBelow(shards));
}

// The same, each file's bytes hashed as they are read: the least a merge that checks its
// shards' SHA-256 must spend on them.
void readAndHashShards(benchmark::State& state, int round) {
  const std::string shards = folder("hash");
  fs::create_directories(shards);
  runShards(state, round, shards);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::string digests;
    for (const auto& entry : fs::recursive_directory_iterator(shards)) {
      if (!entry.is_regular_file()) continue;
      sweep::Sha256 hash;
      const int fd = open(entry.path().c_str(), O_RDONLY);
      for (ssize_t n; fd >= 0 && (n = read(fd, buffer.data(), buffer.size())) > 0;)
        hash.update({buffer.data(), std::size_t(n)});
      if (fd >= 0) close(fd);
      digests += hash.hex();
    }
    benchmark::DoNotOptimize(digests);
  }
}

std::string nameOf(const char* what, int round) {
  return std::string(what) + "/round:" + std::to_string(round);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (int round = 1; round <= kRounds; ++round) {
    using Function = void (*)(benchmark::State&, int);
    const std::pair<const char*, Function> kinds[] = {{"shards+merge", shardsAndMerge},
                                                      {"one piece", onePiece},
                                                      {"merge", mergeAlone},
                                                      {"read shards", readShards},
                                                      {"read+hash shards", readAndHashShards}};
    for (const auto& [what, function] : kinds)
      benchmark::RegisterBenchmark(nameOf(what, round).c_str(), function, round)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
  }
  tavrin::bench::RatioRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  fs::remove_all("/tmp/bench_shards_" + std::to_string(getpid()));
  const auto timeOf = [&](const char* what, int round) {
    const auto it = recorder.seconds.find(nameOf(what, round) + "/iterations:1/real_time");
    return it == recorder.seconds.end() ? 0.0 : it->second;
  };
  std::printf("\n%d seeds x 10 percentages, wall time:\n", kSeeds);
  for (int round = 1; round <= kRounds; ++round) {
    const double split = timeOf("shards+merge", round), whole = timeOf("one piece", round);
    const double merge = timeOf("merge", round), read = timeOf("read shards", round);
    const double hashed = timeOf("read+hash shards", round);
    if (split > 0 && whole > 0)
      std::printf(
          "  round %d: (%u shards at once + merge) / (one process, %u threads): %.2f "
          "(goal: at most 1.05)\n",
          round, kShards, kShards, split / whole);
    if (merge > 0 && read > 0)
      std::printf("  round %d: merge / reading the shards' files: %.1f (goal: at most 2)\n", round,
                  merge / read);
    if (merge > 0 && hashed > 0)
      std::printf(
          "  round %d: merge / (reading the shards' files and their SHA-256, which it checks): "
          "%.1f\n",
          round, merge / hashed);
  }
  return 0;
}

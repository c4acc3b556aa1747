// Model runners on threads: each thread's runs are what one runner gives alone, so that a
// sweep may run one runner per thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "sim/model.h"

namespace {

TEST(ModelThreads, RunnersOnThreadsGiveWhatOneRunnerGives) {
  struct Job {
    Model model;
    uint16_t seed;
    std::vector<float> expected, got;
    uint32_t expectedState = 0, gotState = 0;
  };
  std::vector<Job> jobs;
  const Model shapes[] = {
      {100, 24, 70, Fitness::Value, Crossover::Half, 13, 0, 50},
      {1000, 64, 6, Fitness::Ones, Crossover::Uniform, 13, 1, 50},
      {300, 33, 20, Fitness::Value, Crossover::Uniform, 0, 5, 100},
      {7, 5, 500, Fitness::Ones, Crossover::Half, 6, 20, 20},
  };
  for (const Model& m : shapes)
    for (uint16_t seed : {uint16_t(1), uint16_t(2), uint16_t(30000), uint16_t(65535)})
      jobs.push_back({m, seed, {}, {}});
  ModelRunner alone;
  for (Job& job : jobs) {
    job.expected.resize(size_t(job.model.generations));
    alone.run(job.model, job.seed, job.expected.data());
    job.expectedState = alone.randomState();
  }

  // Each thread runs its share of the jobs in turn on a runner of its own, all at once.
  constexpr unsigned kThreads = 4;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&jobs, t] {
      ModelRunner runner;
      for (size_t j = t; j < jobs.size(); j += kThreads) {
        jobs[j].got.resize(size_t(jobs[j].model.generations));
        runner.run(jobs[j].model, jobs[j].seed, jobs[j].got.data());
        jobs[j].gotState = runner.randomState();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Job& job : jobs) {
    EXPECT_EQ(std::memcmp(job.got.data(), job.expected.data(), job.got.size() * sizeof(float)), 0)
        << "population " << job.model.population << ", seed " << job.seed;
    EXPECT_EQ(job.gotState, job.expectedState) << "population " << job.model.population;
  }
}

}  // namespace

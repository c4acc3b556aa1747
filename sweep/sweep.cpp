// Running a sweep on threads: a condition at a time, its seeds in tasks of 64, then its
// generations summarised one per task, then its runs formatted in slices, all put together
// in order.
#include "sweep/sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "sweep/reach.h"
#include "sweep/runs.h"
#include "sweep/summary.h"

namespace sweep {
namespace {

// A WebAssembly build without shared memory cannot start threads: there the work runs on
// this thread, in the same order of results, so the bytes are the same as with threads.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// Runs task(i, worker) for every i below count on up to `threads` threads; this thread
// waits and calls idle() about ten times a second until all are done.
void parallelFor(unsigned threads, std::size_t count,
                 const std::function<void(std::size_t, unsigned)>& task,
                 const std::function<void()>& idle) {
  if constexpr (!kThreads) {
    for (std::size_t i = 0; i < count; ++i) {
      task(i, 0);
      if (i % 64 == 63) idle();
    }
    return;
  }
  const auto workers = unsigned(std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = workers;
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) task(i, w);
      const std::lock_guard lock(mutex);
      if (--running == 0) finished.notify_one();
    });
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      lock.unlock();
      idle();
      lock.lock();
    }
  }
  for (std::thread& t : pool) t.join();
}

constexpr std::size_t kSeedsPerTask = 64;
constexpr std::size_t kSeedsPerTextTask = 512;

}  // namespace

bool isSingleRun(const Request& request) {
  return request.conditions.size() * request.seeds.size() == 1;
}

unsigned threadsFor(unsigned requested) {
  if (!kThreads) return 1;
  return requested ? requested : std::max(1u, std::thread::hardware_concurrency());
}

Results run(const Request& request, Output& output) {
  Results results;
  const std::vector<uint16_t>& seeds = request.seeds;
  const std::size_t runs = seeds.size();
  const std::size_t total = request.conditions.size() * runs;
  const bool single = isSingleRun(request);
  const unsigned threads = threadsFor(request.threads);

  if (!single && !output.summary(summaryHeader())) return results;
  if (request.runsTable && !output.runs(runsHeader())) return results;
  if (request.reach) results.reachTable = reachHeader();
  results.plot.runsPerPercent = runs;

  std::atomic<std::size_t> done{0};
  const auto showProgress = [&] { output.progress(done.load(), total); };
  std::vector<Experiment> experiments(threads);
  std::vector<float> series(runs * kGenerations);  // one condition's runs
  // One generation's values per summarising thread; there are never more than generations.
  std::vector<std::vector<float>> columns(std::min<std::size_t>(threads, kGenerations),
                                          std::vector<float>(runs));
  std::vector<std::string> rows(kGenerations);

  for (const Condition& condition : request.conditions) {
    parallelFor(
        threads, (runs + kSeedsPerTask - 1) / kSeedsPerTask,
        [&](std::size_t task, unsigned worker) {
          const std::size_t first = task * kSeedsPerTask;
          const std::size_t count = std::min(kSeedsPerTask, runs - first);
          runSeeds(experiments[worker], condition, std::span(seeds).subspan(first, count),
                   &series[first * kGenerations]);
          done += count;
        },
        showProgress);
    showProgress();  // a condition may take less than a tick of parallelFor

    std::string text;
    PlotCurve curve;
    if (single) {
      ConditionSummary s = summariseCondition(condition, series, runs, true);
      text = std::move(s.text);
      curve = s.curve;
    } else {
      parallelFor(
          threads, kGenerations,
          [&](std::size_t g, unsigned worker) {
            std::vector<float>& column = columns[worker];
            gatherColumns(series, runs, int(g), 1, column);
            rows[g] = summariseGenerations(condition, int(g), 1, column, runs, curve);
          },
          showProgress);
      for (const std::string& row : rows) text += row;
    }
    if (request.plot) results.plot.curves.push_back(curve);
    if (request.reach)
      appendReachRow(results.reachTable, condition, *request.reach,
                     summariseReach(series, runs, *request.reach));
    if (!output.summary(text)) return results;

    if (request.runsTable) {
      // Formatted in slices on the threads, handed on in order: a slice's text at a time
      // per thread.
      const std::size_t textTasks = (runs + kSeedsPerTextTask - 1) / kSeedsPerTextTask;
      const std::size_t batch = std::size_t(threads) * 4;
      std::vector<std::string> slices(batch);
      for (std::size_t begin = 0; begin < textTasks; begin += batch) {
        const std::size_t n = std::min(batch, textTasks - begin);
        parallelFor(
            threads, n,
            [&](std::size_t k, unsigned) {
              const std::size_t first = (begin + k) * kSeedsPerTextTask;
              const std::size_t count = std::min(kSeedsPerTextTask, runs - first);
              slices[k].clear();
              appendRunsRows(slices[k], condition, std::span(seeds).subspan(first, count),
                             &series[first * kGenerations]);
            },
            showProgress);
        for (std::size_t k = 0; k < n; ++k)
          if (!output.runs(slices[k])) return results;
      }
    }
  }
  results.complete = true;
  return results;
}

}  // namespace sweep

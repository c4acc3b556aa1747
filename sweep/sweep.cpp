// Running a sweep on threads: a condition at a time, its seeds in tasks of 64, then its
// generations summarised one per task, then its runs formatted in slices, all put together
// in order.
#include "sweep/sweep.h"

#include <sys/resource.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

#include "sweep/joined_thread.h"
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
// waits and calls idle() about ten times a second until all are done. Once idle() returns
// false no task starts; false then when some were left undone.
bool parallelFor(unsigned threads, std::size_t count,
                 const std::function<void(std::size_t, unsigned)>& task,
                 const std::function<bool()>& idle) {
  if constexpr (!kThreads) {
    for (std::size_t i = 0; i < count; ++i) {
      task(i, 0);
      if (i % 64 == 63 && !idle()) return i + 1 == count;
    }
    return true;
  }
  const auto workers = unsigned(std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = workers;
  const auto ended = [&] {
    const std::lock_guard lock(mutex);
    if (--running == 0) finished.notify_one();
  };
  std::vector<JoinedThread> pool;
  pool.reserve(workers);
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      try {
        for (std::size_t i;
             !stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;)
          task(i, w);
      } catch (...) {
        // The other workers take no new task; join throws it again here.
        stop = true;
        ended();
        throw;
      }
      ended();
    });
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      lock.unlock();
      if (!idle()) stop = true;
      lock.lock();
    }
  }
  for (JoinedThread& t : pool) t.join();
  // A task taken is a task done: only those never taken are left.
  return next.load() >= count;
}

constexpr std::size_t kSeedsPerTask = 64;
// Generations summarised per task: a run's are gathered from one stretch of its series (a
// cache line holds sixteen), not one strided read per generation.
constexpr std::size_t kGenerationsPerTask = 16;

// Runs formatted per task: 512 of the program's 70 generations, fewer of longer ones, so
// that the slices in flight stay the same size whatever the generations.
std::size_t seedsPerTextTask(int generations) {
  return std::max<std::size_t>(1, 512 * std::size_t(kGenerations) / std::size_t(generations));
}

// Bytes of one runs row at most: percent and eight settings, seed, generation, a value.
constexpr std::size_t kRunsRowBytes = 6 + 8 * 12 + 6 + 7 + 16;
// Bytes of one summary row at most: the key and eleven numbers of up to 16 characters.
constexpr std::size_t kSummaryRowBytes = 6 + 8 * 12 + 7 + 21 + 10 * 17;

}  // namespace

bool isSingleRun(const Request& request) {
  return request.conditions.size() * request.seeds.size() == 1;
}

unsigned threadsFor(unsigned requested) {
  if (!kThreads) return 1;
  return requested ? requested : std::max(1u, std::thread::hardware_concurrency());
}

std::string whyNot(const Request& request) {
  for (const Condition& c : request.conditions)
    if (std::string why = whyNot(c); !why.empty()) return why;
  return {};
}

std::size_t bytesNeeded(const Request& request, bool fromSource) {
  const std::size_t runs = request.seeds.size();
  const std::size_t threads = threadsFor(request.threads);
  std::size_t most = 0, curves = 0;
  for (const Condition& c : request.conditions) {
    const auto g = std::size_t(c.generations());
    // the series, and the next condition's when it is read ahead
    std::size_t bytes = runs * g * sizeof(float) * (fromSource && request.readAhead ? 2 : 1);
    bytes += std::min(threads, g) * runs * kGenerationsPerTask * sizeof(float);  // columns
    bytes += 2 * g * kSummaryRowBytes;                                           // its rows
    bytes += threads * (std::size_t(c.model.population) * 24 + (64 << 10));      // runners
    if (request.runsTable)
      bytes += threads * 4 * seedsPerTextTask(int(g)) * g * kRunsRowBytes;  // runs slices
    most = std::max(most, bytes);
    if (request.plot) curves += 3 * g * sizeof(float) + 64;
  }
  return most + curves + request.conditions.size() * sizeof(Condition);
}

EndPoint endPointOf(const Condition& condition, const PlotCurve& curve, std::size_t runs,
                    const std::optional<ReachSummary>& reached) {
  EndPoint e;
  e.percent = condition.percent;
  e.series = settingsLegendOf(condition);
  e.mean = double(curve.mean.back());
  e.ciLow = curve.lastCiLow;
  e.ciHigh = curve.lastCiHigh;
  e.runs = runs;
  if (reached) {
    e.reached = reached->reached;
    e.median = reached->median;
    e.medianLow = reached->medianLow;
    e.medianHigh = reached->medianHigh;
  }
  return e;
}

Results run(const Request& request, Output& output, SeriesSource* source) {
  Results results;
  const std::vector<uint16_t>& seeds = request.seeds;
  const std::size_t runs = seeds.size();
  const std::size_t total = request.conditions.size() * runs;
  const bool single = isSingleRun(request);
  const unsigned threads = threadsFor(request.threads);
  // Every condition of a grid tells the same settings.
  const uint16_t keyColumns = request.conditions.empty() ? 0 : request.conditions[0].columns;

  if (!single && !output.summary(summaryHeader(keyColumns))) return results;
  if (request.runsTable && !output.runs(runsHeader(keyColumns))) return results;
  if (request.reach) results.reachTable = reachHeader(keyColumns);
  results.plot.runsPerPercent = runs;
  results.plot.conditions = keyColumns != 0;
  results.end.runsPerPercent = runs;
  results.end.threshold = request.reach;
  results.end.lastGeneration = 0;

  std::atomic<std::size_t> done{0};
  const auto showProgress = [&] {
    output.progress(done.load(), total);
    return !output.stopped();
  };
  std::vector<ModelRunner> runners(threads);
  std::vector<float> series;                // one condition's runs
  std::vector<std::vector<float>> columns;  // a task's generations' values per summarising thread
  std::vector<std::string> rows;
  // Runs read from a source: the next condition's are read (and checked) on a thread of
  // their own into `ahead` while this one's are summarised. Declared before the thread, so
  // that it is joined before they go.
  std::vector<float> ahead;
  bool aheadRead = false;
  std::string aheadError;
  JoinedThread reading;
  const bool readAhead = source && request.readAhead && kThreads && threads > 1;

  for (std::size_t index = 0; index < request.conditions.size(); ++index) {
    const Condition& condition = request.conditions[index];
    const int generations = condition.generations();
    const auto perRun = std::size_t(generations);
    float* store = output.seriesOf(index);
    // Grown to the longest condition and kept: a sweep holds one condition's runs at a time.
    if (!store && series.size() < runs * perRun) series.resize(runs * perRun);
    if (!store) store = series.data();
    columns.resize(std::min<std::size_t>(threads, perRun),
                   std::vector<float>(runs * kGenerationsPerTask));
    rows.resize((perRun + kGenerationsPerTask - 1) / kGenerationsPerTask);

    if (source) {
      if (reading.running()) {
        reading.join();
        if (!aheadRead) {
          results.error = std::move(aheadError);
          return results;
        }
        series.swap(ahead);
        store = series.data();
      } else if (!source->fill(index, std::span(store, runs * perRun), results.error)) {
        return results;
      }
      done += runs;
      if (readAhead && index + 1 < request.conditions.size() && !output.seriesOf(index + 1) &&
          store == series.data()) {
        const std::size_t next = runs * std::size_t(request.conditions[index + 1].generations());
        if (ahead.size() < next) ahead.resize(next);
        reading.start([&, index, next] {
          aheadRead = source->fill(index + 1, std::span(ahead.data(), next), aheadError);
        });
      }
    } else if (!parallelFor(
                   threads, (runs + kSeedsPerTask - 1) / kSeedsPerTask,
                   [&](std::size_t task, unsigned worker) {
                     const std::size_t first = task * kSeedsPerTask;
                     const std::size_t count = std::min(kSeedsPerTask, runs - first);
                     runSeeds(runners[worker], condition, std::span(seeds).subspan(first, count),
                              store + first * perRun);
                     done += count;
                   },
                   showProgress)) {
      return results;
    }
    // A condition may take less than a tick of parallelFor.
    if (!showProgress()) return results;

    const std::span<const float> held(store, runs * perRun);
    // The condition's means go out (a package hashes and writes them) and its reach times are
    // found on a thread of their own while its generations are summarised on the others.
    bool meansTaken = true;
    std::optional<ReachSummary> reached;
    const auto aside = [&] {
      meansTaken = output.means(condition, held);
      if (request.reach) reached = summariseReach(held, runs, *request.reach, generations);
    };
    JoinedThread asideThread;
    if (kThreads && threads > 1) {
      asideThread.start(aside);
    } else {
      aside();
    }
    std::string text;
    PlotCurve curve(generations);
    curve.percent = condition.percent;
    curve.legend = legendOf(condition);
    if (single) {
      ConditionSummary s = summariseCondition(condition, held, runs, true);
      text = std::move(s.text);
      curve = std::move(s.curve);
    } else {
      const std::size_t tasks = (perRun + kGenerationsPerTask - 1) / kGenerationsPerTask;
      if (!parallelFor(
              threads, tasks,
              [&](std::size_t task, unsigned worker) {
                const std::size_t first = task * kGenerationsPerTask;
                const std::size_t count = std::min(kGenerationsPerTask, perRun - first);
                std::vector<float>& block = columns[worker];
                gatherColumns(held, runs, int(first), int(count), block, generations);
                rows[task] =
                    summariseGenerations(condition, int(first), int(count), block, runs, curve);
              },
              showProgress))
        return results;
      for (std::size_t t = 0; t < tasks; ++t) text += rows[t];
    }
    asideThread.join();
    if (!meansTaken) return results;
    if (request.plotEnd) {
      results.end.lastGeneration = std::max(results.end.lastGeneration, generations - 1);
      results.end.points.push_back(endPointOf(condition, curve, runs, reached));
    }
    if (request.plot) results.plot.curves.push_back(std::move(curve));
    if (reached) appendReachRow(results.reachTable, condition, *request.reach, *reached);
    if (!output.summary(text)) return results;

    if (request.runsTable) {
      // Formatted in slices on the threads, handed on in order: a slice's text at a time
      // per thread.
      const std::size_t perTextTask = seedsPerTextTask(generations);
      const std::size_t textTasks = (runs + perTextTask - 1) / perTextTask;
      const std::size_t batch = std::size_t(threads) * 4;
      std::vector<std::string> slices(batch);
      for (std::size_t begin = 0; begin < textTasks; begin += batch) {
        const std::size_t n = std::min(batch, textTasks - begin);
        if (!parallelFor(
                threads, n,
                [&](std::size_t k, unsigned) {
                  const std::size_t first = (begin + k) * perTextTask;
                  const std::size_t count = std::min(perTextTask, runs - first);
                  slices[k].clear();
                  appendRunsRows(slices[k], condition, std::span(seeds).subspan(first, count),
                                 store + first * perRun);
                },
                showProgress))
          return results;
        for (std::size_t k = 0; k < n; ++k)
          if (!output.runs(slices[k])) return results;
      }
    }
  }
  results.complete = true;
  return results;
}

std::size_t memoryAvailable([[maybe_unused]] unsigned threads) {
#ifdef __EMSCRIPTEN__
  return emscripten_get_heap_max();
#else
  std::size_t available = std::numeric_limits<std::size_t>::max();
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) available = std::size_t(pages) * std::size_t(pageSize);
  // What the process has mapped already counts against its limits: statm's first field.
  std::size_t mapped = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long long size = 0;
    if (std::fscanf(statm, "%llu", &size) == 1 && pageSize > 0)
      mapped = size * std::size_t(pageSize);
    std::fclose(statm);
  }
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
    mapped += threads * std::size_t(stack.rlim_cur);
  // Each thread's malloc arena takes 64 MB of the address space (not of the data) as it
  // starts, whatever it then uses.
  const std::size_t arenas = std::size_t(threads) * (std::size_t(64) << 20);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    const auto most = std::size_t(limit.rlim_cur);
    const std::size_t taken = mapped + (resource == RLIMIT_AS ? arenas : 0);
    available = std::min(available, most > taken ? most - taken : 0);
  }
  return available;
#endif
}

std::size_t bytesNeededForPart(const Request& request, RunRange part) {
  const std::size_t held = std::min(request.seeds.size(), part.count);
  const std::size_t threads = threadsFor(request.threads);
  std::size_t most = 0, runners = 0;
  for (const Condition& c : request.conditions) {
    most = std::max(most, std::size_t(c.generations()));
    runners = std::max(runners, std::size_t(c.model.population) * 24 + (64 << 10));
  }
  return 2 * held * most * sizeof(float) + threads * runners +
         request.conditions.size() * sizeof(Condition);
}

bool runPart(const Request& request, RunRange part, PartOutput& output) {
  const std::size_t runs = request.seeds.size();
  const unsigned threads = threadsFor(request.threads);
  std::vector<ModelRunner> runners(threads);
  std::atomic<std::size_t> done{0};
  // A shard is stopped by a signal, not by its output: progress never asks to stop.
  const auto showProgress = [&] {
    output.progress(done.load(), part.count);
    return true;
  };
  std::vector<float> series;
  const std::size_t end = part.first + part.count;
  for (std::size_t index = runs ? part.first / runs : request.conditions.size();
       index < request.conditions.size() && index * runs < end; ++index) {
    const Condition& condition = request.conditions[index];
    // The condition's seeds that fall in the part.
    const std::size_t first = std::max(part.first, index * runs) - index * runs;
    const std::size_t count = std::min(end, (index + 1) * runs) - index * runs - first;
    const auto perRun = std::size_t(condition.generations());
    // Grown to the longest and kept: a part holds one condition's runs at a time.
    if (series.size() < count * perRun) series.resize(count * perRun);
    const std::span<const uint16_t> seeds = std::span(request.seeds).subspan(first, count);
    parallelFor(
        threads, (count + kSeedsPerTask - 1) / kSeedsPerTask,
        [&](std::size_t task, unsigned worker) {
          const std::size_t from = task * kSeedsPerTask;
          const std::size_t n = std::min(kSeedsPerTask, count - from);
          runSeeds(runners[worker], condition, seeds.subspan(from, n), &series[from * perRun]);
          done += n;
        },
        showProgress);
    showProgress();
    if (!output.rows(index, condition, std::span<const float>(series.data(), count * perRun)))
      return false;
  }
  return true;
}

}  // namespace sweep

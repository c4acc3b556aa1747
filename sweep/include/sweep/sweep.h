// A whole sweep: every condition with every seed on a number of threads, the summary, the
// runs table, the reach table and the plot's curves, in the same bytes whatever the number
// of threads. The caller decides where the bytes go; this is what tavrin-sim runs, built of
// the pieces the experiment panel's workers call one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/plot.h"
#include "sweep/reach.h"

namespace sweep {

struct Request {
  std::vector<Condition> conditions;
  std::vector<uint16_t> seeds;  // every condition runs each of them
  bool runsTable = false;       // every run's series in long form
  std::optional<double> reach;  // the fitness of the reach table, when one is wanted
  bool plot = false;            // the curves of the plot
  bool plotEnd = false;         // the points of the result against the percentage
  unsigned threads = 0;         // 0: one per core
  // Series read from a source: the next condition's are read while this one's are
  // summarised, which holds two conditions' runs at once.
  bool readAhead = true;
};

// A sweep of one condition and one seed tells that run's series instead of a summary.
bool isSingleRun(const Request& request);

// Where the results go as they are ready, in order. A false return stops the sweep.
class Output {
 public:
  virtual ~Output() = default;
  // The summary (or the single run's series): the header, then each condition's rows.
  virtual bool summary(std::string_view text) = 0;
  // The runs table, a slice at a time, from its header on; only when asked for.
  virtual bool runs(std::string_view text) = 0;
  // Runs done of all, from the calling thread, about ten times a second and after each
  // condition's runs.
  virtual void progress(std::size_t done, std::size_t total) = 0;
  // Whether to stop: asked from the calling thread after each progress call; the runs under
  // way finish, none starts, and the sweep ends incomplete.
  virtual bool stopped() { return false; }
  // Where the runs of condition i go (seeds × its generations, run after run) for an output
  // that keeps every run; null for a buffer of the sweep's own, reused condition after
  // condition.
  virtual float* seriesOf(std::size_t /*condition*/) { return nullptr; }
  // Each condition's series in the order of the conditions, runs × its generations, run
  // after run in the order of the seeds (where seriesOf put them); only for an output that
  // keeps them. Called from a thread of the sweep's own while the condition's summary is
  // made, and never with another call of means at once.
  virtual bool means(const Condition&, std::span<const float> /*series*/) { return true; }
};

// Where a sweep's series come from when they are not run here: a condition's runs read back
// from packages that hold them. fill gets the conditions in order, each once.
class SeriesSource {
 public:
  virtual ~SeriesSource() = default;
  // The condition's runs (runs × its generations, in the order of the seeds) into series;
  // false with a one-line reason when they cannot be had.
  virtual bool fill(std::size_t condition, std::span<float> series, std::string& error) = 0;
};

struct Results {
  bool complete = false;   // false when the output or the source stopped it
  std::string error;       // why the source stopped it
  std::string reachTable;  // header and rows, when asked for
  PlotData plot;           // the curves, when asked for
  EndData end;             // the last generation's points (and reach medians), when asked for
};

// Why the request's conditions cannot run (the first that cannot), or empty when all can.
std::string whyNot(const Request& request);

// The most memory the sweep holds at once, in bytes, near enough to refuse one that cannot
// fit before it starts: the runs of the longest condition, what summarising and formatting
// them take on its threads, and the plot's curves of every condition.
// Read from a source with readAhead, the sweep holds the next condition's runs as well.
std::size_t bytesNeeded(const Request& request, bool fromSource = false);

// The result against the percentage for one condition: the last generation's mean and
// interval from its curve, and the reach medians when there are some.
EndPoint endPointOf(const Condition& condition, const PlotCurve& curve, std::size_t runs,
                    const std::optional<ReachSummary>& reached);

// Runs the sweep, whose conditions must all be valid; with a source, its series come from
// there instead, and everything made of them is what running them gives.
Results run(const Request& request, Output& output, SeriesSource* source = nullptr);

// Runs [first, first + count) of a sweep's run order: each condition's seeds in order, the
// conditions in order.
struct RunRange {
  std::size_t first = 0, count = 0;
};

// The memory a sweep may take, in bytes: the machine's, or less when the process may take
// less (a batch system's limit on its address space or data, less what it holds already and
// what starting `threads` threads takes of it); in WebAssembly, what the heap may grow to.
std::size_t memoryAvailable(unsigned threads);

// The most memory running part of the sweep holds at once (runPart), in bytes: a condition's
// runs within the part, twice (as run, and padded for the output), and the threads'
// runners.
std::size_t bytesNeededForPart(const Request& request, RunRange part);

// Part `index` of `count` of a sweep (see sweep/shard.h), index below count.
struct Shard {
  uint32_t index = 0, count = 1;
  bool operator==(const Shard&) const = default;
};

// Where the series of part of a sweep go as they are ready, in the run order.
class PartOutput {
 public:
  virtual ~PartOutput() = default;
  // The part's runs of the request's condition `index`, a run's generations after another.
  // A false return stops the part.
  virtual bool rows(std::size_t index, const Condition& condition,
                    std::span<const float> series) = 0;
  // Runs done of the part's, from the calling thread, about ten times a second.
  virtual void progress(std::size_t done, std::size_t total) = 0;
};

// Runs part of the sweep (whose conditions must all be valid), with the same series as the
// whole sweep's runs; false when the output stopped it.
bool runPart(const Request& request, RunRange part, PartOutput& output);

// The threads a sweep runs on: the number asked for, or one per core for 0; always 1 where
// the build cannot start threads.
unsigned threadsFor(unsigned requested);

}  // namespace sweep

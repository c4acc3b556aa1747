// Shards: a sweep split into N parts that run anywhere (the tasks of a cluster's job array)
// and merge into the bytes of the whole sweep. Part K holds a fixed block of the sweep's run
// order, whatever the threads, and is written as a package of its own: the block's rows of
// the means array (sweep/means.h) and a descriptor naming the whole sweep, the shard and its
// runs, read back by the package reader (sweep/pool.h) like any package's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/json.h"
#include "sweep/output_file.h"
#include "sweep/package.h"
#include "sweep/pool.h"
#include "sweep/sweep.h"

namespace sweep {

// "K/N".
std::string shardText(Shard shard);

// Part `shard` of a sweep of `runs` runs: contiguous blocks of the run order (each condition's
// seeds in order, the conditions in order), the first runs % N of them one run longer. The
// partition, and so each shard's runs, depends on nothing but the count of runs and of
// shards.
RunRange shardRuns(std::size_t runs, Shard shard);

// Why the sweep cannot be split so, or empty: every shard must hold a run.
std::string whyNotShard(std::size_t runs, Shard shard);

// "tavrin-means-STEM-shardKofN.npy".
std::string shardFileName(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                          Shard shard);

// The descriptor's "shard" block (in "tavrin"): index, count, the sweep's runs, the first of
// the shard's and their count; and read back against the sweep's count of runs, empty or one
// line naming what is wrong.
Json shardJson(Shard shard, std::size_t runs);
std::string shardFromJson(const Json& block, std::size_t runs, Shard& shard, RunRange& part);

// A shard's descriptor but for its provenance: the sweep's, naming its means file (and, when
// design says the conditions are a design's rows, the design's table before it), with the
// array's account of the shard's rows and the shard block.
Json shardDescriptor(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                     std::optional<double> reach, Shard shard, const PackageFile& means,
                     const ToolIdentity& tool, bool design = false);

// A shard being written: the means as they come, each row padded to the array's width, then
// (for a design, whose conditions are its rows) the design's table, and the descriptor, in a
// folder that appears whole or not at all.
class ShardWriter {
 public:
  ShardWriter(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
              std::optional<double> reach, Shard shard, bool design = false);

  // Makes the hidden folder for the place, which must not exist or be an empty folder.
  bool open(const std::string& place, std::string& error);
  // The next runs of a condition, in the run order: each the condition's generations long.
  bool rows(const Condition& condition, std::span<const float> series);
  // The descriptor with the caller's provenance, then the folder into its place.
  bool finish(const ToolIdentity& tool, Json provenance, std::string& error);
  // Why writing the means as they came failed, in one line; empty while it has not.
  std::string failure() const;

  RunRange runs() const { return runs_; }

 private:
  bool write(std::string_view bytes);

  std::vector<Condition> conditions_;
  std::vector<uint16_t> seeds_;
  std::optional<double> reach_;
  Shard shard_;
  RunRange runs_;
  std::size_t columns_;
  PackageFolder folder_;
  OutputFile file_;
  std::string name_, designName_;
  Sha256 hash_;
  std::size_t bytes_ = 0, rowsWritten_ = 0;
  std::vector<float> padded_;
};

// A sweep's shards put together: every source a shard of the same sweep (its conditions, the
// design's table for a design, and seeds) made by this version, none twice, in order of their
// index; the reach threshold the one given, else the shards' common one.
struct ShardPool {
  std::vector<PackageSource> sources;
  std::vector<Condition> conditions;
  std::vector<uint16_t> seeds;
  std::optional<double> reach;
  bool design = false;            // the conditions are a design's rows
  uint32_t count = 0;             // N
  std::vector<uint32_t> missing;  // the indices no source holds
};
// Empty, or one line naming the folders at fault and what is wrong.
std::string poolShards(std::vector<PackageSource> sources, std::string_view version,
                       std::optional<double> reach, ShardPool& pool);

// The series of a sweep read from its shards (pooled, none missing), a condition at a time:
// what a sweep takes in place of running its runs. It holds at most kShardReadBytes of rows
// (or one row) besides.
constexpr std::size_t kShardReadBytes = std::size_t(1) << 20;
class ShardSeries : public SeriesSource {
 public:
  explicit ShardSeries(const ShardPool& pool);
  bool fill(std::size_t condition, std::span<float> series, std::string& error) override;

 private:
  const ShardPool& pool_;
  std::vector<MeansStream> streams_;  // one per source
  std::vector<float> block_;
};

}  // namespace sweep

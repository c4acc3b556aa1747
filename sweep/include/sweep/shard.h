// Shards: a sweep split into N parts that run anywhere (the tasks of a cluster's job array)
// and merge into the bytes of the whole sweep. Part K holds a fixed block of the sweep's run
// order, whatever the threads; it is written as a package of its own: the runs' means as a
// numpy .npy array (float32, little-endian, runs × generations) and a descriptor naming the
// whole sweep, the shard and its runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/json.h"
#include "sweep/output_file.h"
#include "sweep/package.h"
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

// The .npy header of a float32 array, little-endian and in C order, of rows × columns:
// numpy's format 1.0, padded so that the data begins on a multiple of 64 bytes.
std::string npyHeader(std::size_t rows, std::size_t columns);

// The generations of the longest condition: the width of every shard's array (the rows of a
// shorter condition end in NaN).
int shardColumns(std::span<const Condition> conditions);

// "tavrin-means-STEM-shardKofN.npy".
std::string shardFileName(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                          Shard shard);

// A shard being written: the means as they come, each row padded to the array's width, then
// the descriptor, in a folder that appears whole or not at all.
class ShardWriter {
 public:
  ShardWriter(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
              std::optional<double> reach, Shard shard);

  // Makes the hidden folder for the place, which must not exist or be an empty folder.
  bool open(const std::string& place, std::string& error);
  // The next runs of a condition, in the run order: each the condition's generations long.
  bool rows(const Condition& condition, std::span<const float> series);
  // The descriptor with the caller's provenance, then the folder into its place.
  bool finish(const ToolIdentity& tool, Json provenance, std::string& error);

  RunRange runs() const { return runs_; }

 private:
  std::vector<Condition> conditions_;
  std::vector<uint16_t> seeds_;
  std::optional<double> reach_;
  Shard shard_;
  RunRange runs_;
  int columns_;
  PackageFolder folder_;
  OutputFile file_;
  std::string name_;
  Sha256 hash_;
  std::size_t bytes_ = 0, rowsWritten_ = 0;
  std::string buffer_;
};

// What a shard's descriptor says, checked against itself and against its array's size.
struct ShardPackage {
  std::string folder;  // as given
  std::string tool, version, commit;
  std::string command;  // the whole sweep's, as its own package records it
  Shard shard;
  std::size_t totalRuns = 0;   // the whole sweep's
  RunRange runs;               // this shard's
  std::size_t columns = 0;     // the array's width
  std::string meansPath;       // the array, inside folder
  std::size_t meansBytes = 0;  // the array's size, header included
  std::size_t dataOffset = 0;  // where its values begin
  std::string meansSha256;     // as the descriptor records it
};

// The largest descriptor a shard may have; a larger file is not one.
inline constexpr std::size_t kMaxDescriptorBytes = 1 << 20;

// A shard's descriptor, from its text; nullopt with what is wrong otherwise.
std::optional<ShardPackage> parseShardDescriptor(std::string_view text, std::string& error);

// Whether bytes begin with exactly the header npyHeader writes for rows × columns.
bool npyHeaderMatches(std::string_view bytes, std::size_t rows, std::size_t columns);

// Reads folder/datapackage.json and checks its array's size and header; every message
// names the folder.
std::optional<ShardPackage> readShard(const std::string& folder, std::string& error);

// Checks the array's bytes against the descriptor's SHA-256.
bool checkShardHash(const ShardPackage& shard, std::string& error);

// Shards that make up one sweep: every one from the same sweep and tool, none twice, in
// order of their index. Fills `missing` with the indices that no shard holds; false with a
// message naming the folders at fault when the shards do not belong together.
bool poolShards(std::vector<ShardPackage>& shards, std::vector<uint32_t>& missing,
                std::string& error);

// The series of a sweep read from its shards (pooled, none missing), a condition at a time,
// in the run order: what summarise() takes in place of running the sweep.
class ShardSeries : public SeriesSource {
 public:
  ShardSeries(std::span<const ShardPackage> shards, std::size_t seeds)
      : shards_(shards), seeds_(seeds) {}
  ~ShardSeries() override;
  bool fill(std::size_t index, const Condition& condition, std::span<float> series) override;
  const std::string& error() const { return error_; }

 private:
  std::span<const ShardPackage> shards_;
  std::size_t seeds_;
  std::size_t open_ = SIZE_MAX;  // the shard whose file is open
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace sweep

// Pooling packages: packages written from disjoint blocks of seeds of the same sweep, read
// back (every field of their descriptors and every byte of their means checked) and put
// together as the one sweep over the union of their seeds, whose outputs are the bytes that
// sweep writes. Packages of different options or versions, or with a seed in common, are
// refused, saying which and what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/json.h"
#include "sweep/means.h"
#include "sweep/package.h"
#include "sweep/sweep.h"

namespace sweep {

// What pooling takes from one package's descriptor.
struct PackageContents {
  std::string tool, version, command;
  std::vector<Condition> conditions;
  std::vector<uint16_t> seeds;  // the block's, in the order of its rows
  std::optional<double> reach;
  std::string meansPath;  // a plain name inside the package's folder
  std::size_t meansBytes = 0;
  std::string meansSha256;  // lower-case hex
  // A shard's part of its sweep (sweep/shard.h), or none for a package of the whole sweep;
  // the runs of the sweep's run order the means array holds, all of them but for a shard.
  std::optional<Shard> shard;
  RunRange runs;
  // The conditions are a design's rows, told apart by its table's columns, which the package
  // holds as a file and its command names.
  bool design = false;
};

// The name of the design's table a package of a design holds (and its command names); empty
// for a grid's.
std::string designNameOf(const PackageContents& contents);

// The same condition, told apart by the same columns.
bool sameCondition(const Condition& a, const Condition& b);

// Reads exactly size bytes at offset; false at an error or the file's end.
bool readAt(int fd, std::size_t offset, void* to, std::size_t size);

// The descriptor's text read and checked: the tool, its version, the seeds (none twice), the
// conditions (each one that can run, together a sweep's whole grid, every setting within its
// option's range), the reach threshold, the means array's file, bytes, hash, dtype and shape,
// and the recorded command against all of these; for a shard, its part of the sweep.
// Empty, or one line naming what is wrong.
std::string readDescriptor(std::string_view text, PackageContents& contents);

// Reads n bytes of a means file from offset at into out; false when it cannot.
using MeansReader = std::function<bool(std::size_t at, void* out, std::size_t n)>;

// One package opened for pooling: its descriptor read, its means file held open and checked
// against the descriptor (its size and its .npy header's dtype and shape) and, when opened
// with MeansCheck::Now, every value and its SHA-256 as well; otherwise those are checked as
// the means are read (MeansStream), each byte read once.
struct PackageSource {
  std::string folder, descriptorPath, meansPath;  // as given, for messages
  PackageContents contents;
  NpyShape shape;
  MeansReader read;          // the means file's bytes, held as long as a copy of it is
  bool dataChecked = false;  // its values and hash checked already
};
enum class MeansCheck {
  Now,     // a pass over the whole file before anything is made of it
  AsRead,  // by the MeansStream that reads it, in the file's order
};
std::string openPackage(const std::string& folder, PackageSource& source,
                        MeansCheck check = MeansCheck::Now);
// The same for a package that is not a folder (a zip's files, on the class page): its
// descriptor's text and its means file of `size` bytes through read; `name` stands for the
// package in messages, `name/file` for its files.
std::string openPackage(const std::string& name, std::string_view descriptor, std::size_t size,
                        MeansReader read, PackageSource& source,
                        MeansCheck check = MeansCheck::Now);

// A package's means read a block of rows at a time, every value checked: a mean fitness
// (0-1) in a run's generations, NaN after a shorter condition's last. For a source whose data
// is not checked yet, the rows must come in the file's order, each once; they are hashed as
// they are read, and the reading of the last row fails when the file's SHA-256 is not its
// descriptor's. So what is made of the rows is only kept when the bytes read are those the
// descriptor vouches for.
class MeansStream {
 public:
  explicit MeansStream(const PackageSource& source) : source_(&source) {}
  // Rows first .. first + count - 1 into rows, count × the array's columns.
  bool read(std::size_t first, std::size_t count, std::span<float> rows, std::string& error);

 private:
  const PackageSource* source_;
  Sha256 hash_;
  std::size_t nextRow_ = 0;
  bool started_ = false;
};

// The sweep over the union of the packages' seeds: their common conditions, the seeds in
// ascending order, the reach threshold (the one given, else the packages' common one), and
// where each seed's rows are.
struct Pool {
  std::vector<PackageSource> sources;
  std::vector<Condition> conditions;
  std::vector<uint16_t> seeds;
  std::optional<double> reach;
  bool design = false;                            // the conditions are a design's rows
  std::vector<std::vector<std::size_t>> placeOf;  // source k's i-th seed: its place in seeds
};
// Empty, or one line naming the folders and what differs (the version, an option, the reach
// threshold) or the seeds they share; a shard is no block of seeds, and is refused here.
std::string poolPackages(std::vector<PackageSource> sources, std::string_view version,
                         std::optional<double> reach, Pool& pool);

// The pool's series, condition by condition, read from the packages' means; a mean fitness
// outside 0-1, or a padding that is not NaN, stops it with the file and row named.
class PoolSeries : public SeriesSource {
 public:
  explicit PoolSeries(const Pool& pool);
  bool fill(std::size_t condition, std::span<float> series, std::string& error) override;

 private:
  const Pool& pool_;
  std::vector<MeansStream> streams_;  // one per source
  std::vector<float> block_;
};

}  // namespace sweep

// Shards: the partition of a sweep's runs, the package a shard is written as, and the shards
// of a sweep put back together for a merge.
#include "sweep/shard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "sweep/csv.h"
#include "sweep/design.h"
#include "sweep/means.h"
#include "sweep/option_table.h"

namespace sweep {
namespace {

// Splits a sweep's runs into contiguous ranges, writes one range as a package folder, and gathers
// such packages for a merge. Runs are numbered condition by condition, with the seeds in order
// inside each, and shardRuns alone turns a shard into its range, for writing and for checking what
// was read. A ShardWriter is used in the order open, rows, finish. poolShards checks and sorts the
// packages, and ShardSeries then collects a condition's runs from whichever of them hold some.
std::optional<std::size_t> unsignedOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto value = it->get<uint64_t>();
  if (value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return std::size_t(value);
}

std::string describe(const PackageSource& s) {
  return "shard " + shardText(*s.contents.shard) + " in " + sweep::quoted(s.folder);
}

}  // namespace

std::string shardText(Shard shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// The ranges cover each run once and differ in size by one at most. 10 runs in 4 shards give block
// 2 and longer 2, so the shards get {0, 3}, {3, 3}, {6, 2} and {8, 2} as first run and count.
// shard.count must not be 0.
RunRange shardRuns(std::size_t runs, Shard shard) {
  // first = K * R / N without the product: K whole blocks of R / N, plus one run for each of
  // the first R % N shards before K.
  const std::size_t n = shard.count, k = shard.index;
  const std::size_t block = runs / n, longer = runs % n;
  return {k * block + std::min(k, longer), block + (k < longer ? 1 : 0)};
}

// An empty string means the split is possible: with no more shards than runs, block in shardRuns
// is at least 1 and no shard is empty.
std::string whyNotShard(std::size_t runs, Shard shard) {
  if (shard.count <= runs) return {};
  return "--shard " + shardText(shard) + " splits a sweep of " + std::to_string(runs) +
         (runs == 1 ? " run" : " runs") + " into more shards than it has runs";
}

std::string shardFileName(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                          Shard shard) {
  return "tavrin-means-" + nameStem(conditions, seeds) + "-shard" + std::to_string(shard.index) +
         "of" + std::to_string(shard.count) + ".npy";
}

Json shardJson(Shard shard, std::size_t runs) {
  const RunRange part = shardRuns(runs, shard);
  Json j = Json::object();
  j["index"] = shard.index;
  j["count"] = shard.count;
  j["runs"] = runs;
  j["first_run"] = part.first;
  j["run_count"] = part.count;
  return j;
}

// Returns an empty string when the block is sound, otherwise a phrase that starts with a verb, for
// the caller to put a subject before. shard and part are set before the last checks, so they count
// only when the result is empty.
std::string shardFromJson(const Json& block, std::size_t runs, Shard& shard, RunRange& part) {
  if (!block.is_object()) return "gives a shard that is no object";
  const auto index = unsignedOf(block, "index"), count = unsignedOf(block, "count"),
             total = unsignedOf(block, "runs"), first = unsignedOf(block, "first_run"),
             held = unsignedOf(block, "run_count");
  if (!index || !count || !total || !first || !held)
    return "gives a shard without a whole index, count, runs, first_run and run_count";
  const OptionRule& rule = option(kShard);
  // Tested on the full-width values, before the casts below narrow them to uint32_t. An index
  // under count needs no bound of its own.
  if ((long long)*count < rule.low || (long long)*count > rule.high || *index >= *count)
    return "gives the shard " + std::to_string(*index) + "/" + std::to_string(*count) +
           ", not one of 0/N to N-1/N for N from " + std::to_string(rule.low) + " to " +
           std::to_string(rule.high);
  shard = {uint32_t(*index), uint32_t(*count)};
  if (*total != runs)
    return "gives shard " + shardText(shard) + " a sweep of " + std::to_string(*total) +
           " runs, not the " + std::to_string(runs) + " of its conditions and seeds";
  if (!whyNotShard(runs, shard).empty())
    return "splits its sweep of " + std::to_string(runs) + " runs into more shards than runs";
  part = shardRuns(runs, shard);
  // The range follows from index, count and runs, so it is worked out again and compared: a
  // package cut by another rule is refused instead of being read at the wrong rows.
  if (part.first != *first || part.count != *held)
    return "gives shard " + shardText(shard) + " the runs from " + std::to_string(*first) + " (" +
           std::to_string(*held) + " of them), not shard " + shardText(shard) + "'s " +
           std::to_string(part.first) + " (" + std::to_string(part.count) + ")";
  return {};
}

// Takes the whole sweep's descriptor and overwrites what differs for a part: the array's shape and
// row account, the name, the title, the profile and the shard block. The conditions and seeds stay
// those of the whole sweep, as the run numbers refer to them.
Json shardDescriptor(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                     std::optional<double> reach, Shard shard, const PackageFile& means,
                     const ToolIdentity& tool, bool design) {
  const std::size_t runs = conditions.size() * seeds.size();
  const RunRange part = shardRuns(runs, shard);
  std::vector<PackageFile> files;
  const std::string designName = designFileName(conditions, seeds, design);
  if (design) {
    // ShardWriter::finish writes the text of the same designTable call, so this size and hash must
    // be those of that file.
    const std::string table = designTable(conditions);
    files.push_back(packageFileOf(designName, table.size(), sha256Hex(table), table));
  }
  files.push_back(means);
  Json d = packageDescriptor(conditions, seeds, reach, files, tool, designName);
  // The array's account holds the shard's rows of the sweep's.
  for (Json& resource : d["resources"]) {
    if (!resource.contains("array")) continue;
    Json& array = resource["array"];
    array["shape"] = {part.count, std::size_t(longestGenerations(conditions))};
    array["rows"] =
        "one per run of the shard: runs first_run to first_run + run_count - 1 of the sweep's, "
        "whose runs are the conditions in their order, each with a run per seed in the order of "
        "seeds";
  }
  // The whole sweep's name (packageDescriptor's) with the part.
  d["name"] = "tavrin-" + nameStem(conditions, seeds) + "-shard" + std::to_string(shard.index) +
              "of" + std::to_string(shard.count);
  d["title"] =
      "Tavrin sweep, shard " + shardText(shard) + ": " + settingsText(conditions, seeds, reach);
  d["profile"] = "data-package";
  d["tavrin"]["shard"] = shardJson(shard, runs);
  return d;
}

// Keeps its own copies of the conditions and seeds, because finish still needs them for the
// descriptor. A designName_ that is not empty is what finish takes as the sign of a design.
ShardWriter::ShardWriter(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                         std::optional<double> reach, Shard shard, bool design)
    : conditions_(conditions.begin(), conditions.end()),
      seeds_(seeds.begin(), seeds.end()),
      reach_(reach),
      shard_(shard),
      runs_(shardRuns(conditions.size() * seeds.size(), shard)),
      columns_(std::size_t(longestGenerations(conditions))),
      name_(shardFileName(conditions, seeds, shard)),
      designName_(designFileName(conditions, seeds, design)) {}

// Every byte of the array file passes through here, the header included, so that hash_ and bytes_
// describe the whole file when finish records them.
bool ShardWriter::write(std::string_view bytes) {
  hash_.update(bytes);
  bytes_ += bytes.size();
  return file_.write(bytes);
}

// Claims the name before opening the file under it. The header goes out first and already states
// the number of rows, which finish later holds the caller to.
bool ShardWriter::open(const std::string& place, std::string& error) {
  if (!folder_.open(place, error)) return false;
  if (folder_.claim(name_, error) && file_.open(folder_.pathOf(name_), error) &&
      write(npyHeader(runs_.count, columns_)))
    return true;
  // write returns no text, so a failure of the file is put into error here; if there is none, the
  // message from claim or open stays.
  if (std::string why = failure(); !why.empty()) error = std::move(why);
  return false;
}

std::string ShardWriter::failure() const {
  return file_.failure() != 0 ? folder_.failed(name_, file_.failure()) : std::string();
}

// Appends whole runs of one condition, so calls must follow the order of the shard's runs. A shard
// may start or end inside a condition, and series then holds only some of its seeds.
bool ShardWriter::rows(const Condition& condition, std::span<const float> series) {
  // As the package writer writes its means: the machine's little-endian float32, a shorter
  // condition's rows padded with NaN.
  const auto generations = std::size_t(condition.generations());
  const std::size_t count = series.size() / generations;
  rowsWritten_ += count;
  const auto bytesOf = [](std::span<const float> values) {
    return std::string_view(reinterpret_cast<const char*>(values.data()),
                            values.size() * sizeof(float));
  };
  if (generations == columns_) return write(bytesOf(series));
  // With 100 columns and a condition of 60 generations, each row becomes its 60 values and 40 NaN.
  padded_.assign(count * columns_, std::numeric_limits<float>::quiet_NaN());
  for (std::size_t run = 0; run < count; ++run)
    std::copy_n(series.begin() + std::ptrdiff_t(run * generations), generations,
                padded_.begin() + std::ptrdiff_t(run * columns_));
  return write(bytesOf(padded_));
}

bool ShardWriter::finish(const ToolIdentity& tool, Json provenance, std::string& error) {
  // The header promised runs_.count rows, so any other number would leave an array that does not
  // match its own shape.
  if (rowsWritten_ != runs_.count) {
    error = "shard " + shardText(shard_) + " got " + std::to_string(rowsWritten_) + " of its " +
            std::to_string(runs_.count) + " runs";
    return false;
  }
  if (!file_.commit(error)) {
    if (std::string why = failure(); !why.empty()) error = std::move(why);
    return false;
  }
  // A design's table, as the whole sweep's package holds it.
  if (!designName_.empty() && !folder_.add(designName_, designTable(conditions_), error))
    return false;
  Json d = shardDescriptor(conditions_, seeds_, reach_, shard_,
                           packageFileOf(name_, bytes_, hash_.hex()), tool, !designName_.empty());
  d["provenance"] = std::move(provenance);
  // The descriptor is added after the array and the design's table, whose sizes and hashes it
  // records.
  return folder_.add("datapackage.json", jsonText(d), error) && folder_.finish(error);
}

// Returns an empty string on success, otherwise the whole message. Absent shards are no error
// here: they are listed in pool.missing for the caller to judge.
std::string poolShards(std::vector<PackageSource> sources, std::string_view version,
                       std::optional<double> reach, ShardPool& pool) {
  pool = {};
  if (sources.empty()) return "no shard to merge";
  for (const PackageSource& s : sources)
    if (!s.contents.shard)
      return "cannot merge " + sweep::quoted(s.folder) +
             " with shards: it is a package of a whole sweep, not a shard";
  const PackageSource& first = sources.front();
  // The sweep as its command names it; a design's rows are told apart by its table.
  const auto sweepOf = [](const PackageContents& c) {
    return commandOf(c.conditions, c.seeds, {}, designNameOf(c));
  };
  for (const PackageSource& s : sources) {
    const PackageContents &a = first.contents, &b = s.contents;
    std::string differs;
    if (b.version != version)
      differs = "was made by tavrin-sim " + b.version + ", and this is " + std::string(version);
    else if (b.design != a.design || b.seeds != a.seeds || sweepOf(b) != sweepOf(a))
      differs = "is of another sweep: " + sweep::quoted(sweepOf(b)) + ", not " +
                sweep::quoted(sweepOf(a));
    else if (!std::equal(b.conditions.begin(), b.conditions.end(), a.conditions.begin(),
                         a.conditions.end(), sameCondition))
      differs = "is of another design of the same settings: the rows of its table differ";
    else if (b.shard->count != a.shard->count)
      differs = "is one of " + std::to_string(b.shard->count) + " shards, not of " +
                std::to_string(a.shard->count);
    else if (!reach && b.reach != a.reach)
      differs = "has another reach threshold; give --reach to choose one";
    if (!differs.empty()) {
      // The first source goes through the loop as well, so that its version is checked; its
      // message has no other package to name.
      if (&s == &first) return describe(s) + " " + differs;
      return describe(s) + " does not belong with " + describe(first) + ": it " + differs;
    }
  }
  // A stable sort keeps equal indices in the order given, so the message about a repeated shard
  // names its folders in that order. The reference first now denotes whichever source sorted to
  // the front.
  std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
    return a.contents.shard->index < b.contents.shard->index;
  });
  for (std::size_t i = 1; i < sources.size(); ++i)
    if (sources[i].contents.shard->index == sources[i - 1].contents.shard->index)
      return "shard " + shardText(*sources[i].contents.shard) + " is given twice: in " +
             sweep::quoted(sources[i - 1].folder) + " and in " + sweep::quoted(sources[i].folder);
  pool.count = sources.front().contents.shard->count;
  std::size_t next = 0;
  // Relies on the indices being sorted and distinct: with count 4 and shards 0 and 2 at hand,
  // missing becomes {1, 3}.
  for (uint32_t k = 0; k < pool.count; ++k) {
    if (next < sources.size() && sources[next].contents.shard->index == k) {
      ++next;
    } else {
      pool.missing.push_back(k);
    }
  }
  pool.conditions = sources.front().contents.conditions;
  pool.design = sources.front().contents.design;
  pool.seeds = sources.front().contents.seeds;
  // Without a threshold from the caller, the loop above has made sure that all sources share one.
  pool.reach = reach ? reach : sources.front().contents.reach;
  pool.sources = std::move(sources);
  return {};
}

ShardSeries::ShardSeries(const ShardPool& pool) : pool_(pool) {
  // One stream per source in the same order, so fill can use a single index for both.
  for (const PackageSource& s : pool_.sources) streams_.emplace_back(s);
}

// Gathers one condition's runs from every source that overlaps them. With 4 conditions, 3 seeds
// and 5 shards, condition 2 is runs 6 to 8: shard 2 gives 6 and 7, shard 3 gives 8. Runs that no
// source holds leave their part of series untouched, and the result is still true.
bool ShardSeries::fill(std::size_t condition, std::span<float> series, std::string& error) {
  const std::size_t seeds = pool_.seeds.size();
  const auto generations = std::size_t(pool_.conditions[condition].generations());
  const std::size_t begin = condition * seeds, end = begin + seeds;
  for (std::size_t k = 0; k < pool_.sources.size(); ++k) {
    const PackageSource& s = pool_.sources[k];
    const RunRange held = s.contents.runs;
    const std::size_t from = std::max(begin, held.first),
                      to = std::min(end, held.first + held.count);
    if (from >= to) continue;
    const std::size_t columns = s.shape.columns;
    // Rows as long as the condition's runs go straight into place; shorter ones lose their
    // padding on the way, a few at a time (a condition's rows may be as large as its series).
    if (columns == generations) {
      if (!streams_[k].read(from - held.first, to - from,
                            series.subspan((from - begin) * generations, (to - from) * columns),
                            error))
        return false;
      continue;
    }
    // At least one row, even if a row exceeds kShardReadBytes; a step of 0 would never end the
    // loop.
    const std::size_t step = std::max<std::size_t>(1, kShardReadBytes / (columns * sizeof(float)));
    for (std::size_t run = from; run < to; run += step) {
      const std::size_t n = std::min(step, to - run);
      block_.resize(n * columns);
      if (!streams_[k].read(run - held.first, n, block_, error)) return false;
      // Rows lie columns apart in block_ but generations apart in series, so copying the first
      // generations values drops the padding.
      for (std::size_t i = 0; i < n; ++i)
        std::copy_n(block_.data() + i * columns, generations,
                    series.begin() + std::ptrdiff_t((run + i - begin) * generations));
    }
  }
  return true;
}

}  // namespace sweep

// Shards: the partition of a sweep's runs, the array and descriptor a shard is written as,
// and reading them back for a merge, every byte of them checked before it is used.
#include "sweep/shard.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "sweep/option_table.h"

namespace sweep {
namespace {

constexpr std::string_view kNpyMagic("\x93NUMPY\x01\x00", 8);
constexpr std::size_t kNpyAlignment = 64;

// The array's float32 values as little-endian bytes, whatever the machine's order.
void appendLittleEndian(std::string& out, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += char((bits >> shift) & 0xFF);
}

float fromLittleEndian(const unsigned char* bytes) {
  const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  return std::bit_cast<float>(bits);
}

std::string describeShard(const ShardPackage& s) {
  return "shard " + shardText(s.shard) + " in " + sweep::quoted(s.folder);
}

// An unsigned whole number of a JSON object, or nullopt.
std::optional<std::size_t> unsignedOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto value = it->get<uint64_t>();
  if (value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return std::size_t(value);
}

std::optional<std::string> stringOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A name inside the shard's folder: no path, nothing hidden.
bool plainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool lowerHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string shardText(Shard shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

RunRange shardRuns(std::size_t runs, Shard shard) {
  // first = K * R / N without the product: K whole blocks of R / N, plus one run for each of
  // the first R % N shards before K.
  const std::size_t n = shard.count, k = shard.index;
  const std::size_t block = runs / n, longer = runs % n;
  return {k * block + std::min(k, longer), block + (k < longer ? 1 : 0)};
}

std::string whyNotShard(std::size_t runs, Shard shard) {
  if (shard.count <= runs) return {};
  return "--shard " + shardText(shard) + " splits a sweep of " + std::to_string(runs) +
         (runs == 1 ? " run" : " runs") + " into more shards than it has runs";
}

std::string npyHeader(std::size_t rows, std::size_t columns) {
  std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(rows) +
                     ", " + std::to_string(columns) + "), }";
  // Magic, version and the header's length come first; spaces and a newline end the header
  // on the alignment.
  const std::size_t unpadded = kNpyMagic.size() + 2 + dict.size() + 1;
  dict.append((kNpyAlignment - unpadded % kNpyAlignment) % kNpyAlignment, ' ');
  dict += '\n';
  std::string out(kNpyMagic);
  out += char(dict.size() & 0xFF);
  out += char(dict.size() >> 8);
  return out + dict;
}

bool npyHeaderMatches(std::string_view bytes, std::size_t rows, std::size_t columns) {
  const std::string expected = npyHeader(rows, columns);
  return bytes.substr(0, expected.size()) == expected;
}

int shardColumns(std::span<const Condition> conditions) {
  int widest = 0;
  for (const Condition& c : conditions) widest = std::max(widest, c.generations());
  return widest;
}

std::string shardFileName(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                          Shard shard) {
  return "tavrin-means-" + nameStem(conditions, seeds) + "-shard" + std::to_string(shard.index) +
         "of" + std::to_string(shard.count) + ".npy";
}

ShardWriter::ShardWriter(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                         std::optional<double> reach, Shard shard)
    : conditions_(conditions.begin(), conditions.end()),
      seeds_(seeds.begin(), seeds.end()),
      reach_(reach),
      shard_(shard),
      runs_(shardRuns(conditions.size() * seeds.size(), shard)),
      columns_(shardColumns(conditions)),
      name_(shardFileName(conditions, seeds, shard)) {}

bool ShardWriter::open(const std::string& place, std::string& error) {
  if (!folder_.open(place, error) || !file_.open(folder_.pathOf(name_), error)) return false;
  const std::string header = npyHeader(runs_.count, std::size_t(columns_));
  hash_.update(header);
  bytes_ += header.size();
  return file_.write(header);
}

bool ShardWriter::rows(const Condition& condition, std::span<const float> series) {
  const auto perRun = std::size_t(condition.generations());
  const std::size_t count = series.size() / perRun;
  buffer_.clear();
  buffer_.reserve(count * std::size_t(columns_) * 4);
  for (std::size_t run = 0; run < count; ++run) {
    for (std::size_t g = 0; g < perRun; ++g) appendLittleEndian(buffer_, series[run * perRun + g]);
    for (auto g = perRun; g < std::size_t(columns_); ++g)
      appendLittleEndian(buffer_, std::numeric_limits<float>::quiet_NaN());
  }
  rowsWritten_ += count;
  hash_.update(buffer_);
  bytes_ += buffer_.size();
  return file_.write(buffer_);
}

bool ShardWriter::finish(const ToolIdentity& tool, Json provenance, std::string& error) {
  if (rowsWritten_ != runs_.count) {
    error = "shard " + shardText(shard_) + " got " + std::to_string(rowsWritten_) + " of its " +
            std::to_string(runs_.count) + " runs";
    return false;
  }
  if (!file_.commit(error) || !folder_.adopt(name_, error)) return false;
  const PackageFile means = packageFileOf(name_, bytes_, hash_.hex());
  Json d = packageDescriptor(conditions_, seeds_, reach_, std::span(&means, 1), tool);
  d["name"] = d["name"].get<std::string>() + "-shard" + std::to_string(shard_.index) + "of" +
              std::to_string(shard_.count);
  d["title"] =
      "Tavrin sweep, shard " + shardText(shard_) + ": " + settingsText(conditions_, seeds_, reach_);
  d["profile"] = "data-package";
  Json& resource = d["resources"][0];
  resource["description"] =
      "Mean fitness of each run (a row) at each generation (a column) as float32; the rows are "
      "the runs first_run to first_run + run_count - 1 of the sweep's run order (run r is seed " +
      std::string(
          "r % seeds of condition r / seeds, the conditions in the order of the "
          "summary), a row of a condition with fewer generations ending in NaN");
  resource["dtype"] = "<f4";
  resource["shape"] = Json::array({runs_.count, std::size_t(columns_)});
  Json shard = Json::object();
  shard["index"] = shard_.index;
  shard["count"] = shard_.count;
  shard["runs"] = conditions_.size() * seeds_.size();
  shard["first_run"] = runs_.first;
  shard["run_count"] = runs_.count;
  shard["columns"] = columns_;
  d["tavrin"]["shard"] = std::move(shard);
  d["provenance"] = std::move(provenance);
  return folder_.add("datapackage.json", jsonText(d), error) && folder_.finish(error);
}

std::optional<ShardPackage> parseShardDescriptor(std::string_view text, std::string& error) {
  if (text.size() > kMaxDescriptorBytes) {
    error = "its datapackage.json is larger than a shard's can be";
    return std::nullopt;
  }
  const Json d = parseJson(text);
  if (d.is_discarded() || !d.is_object()) {
    error = "its datapackage.json is not JSON";
    return std::nullopt;
  }
  const auto tavrin = d.find("tavrin");
  if (tavrin == d.end() || !tavrin->is_object()) {
    error = "its datapackage.json is not a Tavrin package";
    return std::nullopt;
  }
  ShardPackage s;
  const auto tool = stringOf(*tavrin, "tool"), version = stringOf(*tavrin, "version"),
             commit = stringOf(*tavrin, "commit"), command = stringOf(*tavrin, "command");
  if (!tool || !version || !commit || !command) {
    error = "its datapackage.json does not name the tool, version, commit and command";
    return std::nullopt;
  }
  s.tool = *tool;
  s.version = *version;
  s.commit = *commit;
  s.command = *command;
  const auto shard = tavrin->find("shard");
  if (shard == tavrin->end() || !shard->is_object()) {
    error = "it is a package of a whole sweep, not a shard";
    return std::nullopt;
  }
  const auto index = unsignedOf(*shard, "index"), count = unsignedOf(*shard, "count"),
             runs = unsignedOf(*shard, "runs"), first = unsignedOf(*shard, "first_run"),
             runCount = unsignedOf(*shard, "run_count"), columns = unsignedOf(*shard, "columns");
  if (!index || !count || !runs || !first || !runCount || !columns) {
    error = "its shard is not described by whole numbers";
    return std::nullopt;
  }
  const OptionSpec& spec = option(kShard);
  if ((long long)*count < spec.low || (long long)*count > spec.high || *index >= *count) {
    error = "its shard " + std::to_string(*index) + "/" + std::to_string(*count) +
            " is not one of 0/N to N-1/N for N from " + std::to_string(spec.low) + " to " +
            std::to_string(spec.high);
    return std::nullopt;
  }
  s.shard = {uint32_t(*index), uint32_t(*count)};
  s.totalRuns = *runs;
  if (!whyNotShard(*runs, s.shard).empty()) {
    error = "its sweep of " + std::to_string(*runs) + " runs has fewer runs than shards";
    return std::nullopt;
  }
  s.runs = shardRuns(*runs, s.shard);
  if (s.runs.first != *first || s.runs.count != *runCount) {
    error = "its runs " + std::to_string(*first) + " (" + std::to_string(*runCount) +
            " of them) are not shard " + shardText(s.shard) + "'s of a sweep of " +
            std::to_string(*runs) + " runs";
    return std::nullopt;
  }
  if (*columns < 1 || *columns > std::size_t(Model::kMaxGenerations)) {
    error = "its array has " + std::to_string(*columns) + " columns, not 1 to " +
            std::to_string(Model::kMaxGenerations) + " generations";
    return std::nullopt;
  }
  s.columns = *columns;

  const auto resources = d.find("resources");
  if (resources == d.end() || !resources->is_array() || resources->size() != 1 ||
      !(*resources)[0].is_object()) {
    error = "its datapackage.json does not list one file, the means";
    return std::nullopt;
  }
  const Json& r = (*resources)[0];
  const auto path = stringOf(r, "path"), hash = stringOf(r, "hash"), dtype = stringOf(r, "dtype");
  const auto bytes = unsignedOf(r, "bytes");
  const auto shape = r.find("shape");
  if (!path || !plainFileName(*path) || !path->ends_with(".npy")) {
    error = "its datapackage.json does not name a .npy file in its folder";
    return std::nullopt;
  }
  s.meansPath = *path;
  if (!hash || !hash->starts_with("sha256:") || !lowerHex(hash->substr(7), 64)) {
    error = "its datapackage.json gives no SHA-256 for " + sweep::quoted(*path);
    return std::nullopt;
  }
  s.meansSha256 = hash->substr(7);
  if (!dtype || *dtype != "<f4" || shape == r.end() || !shape->is_array() || shape->size() != 2 ||
      (*shape)[0] != Json(s.runs.count) || (*shape)[1] != Json(s.columns)) {
    error = "its datapackage.json does not describe " + sweep::quoted(*path) + " as float32, " +
            std::to_string(s.runs.count) + " runs by " + std::to_string(s.columns) + " generations";
    return std::nullopt;
  }
  // The size the shape gives, or none when it would not fit in memory's addresses.
  const std::size_t header = npyHeader(s.runs.count, s.columns).size();
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  if (s.runs.count > (most - header) / 4 / s.columns || !bytes ||
      *bytes != header + s.runs.count * s.columns * 4) {
    error =
        "its datapackage.json gives " + sweep::quoted(*path) + " a size that its shape does not";
    return std::nullopt;
  }
  s.meansBytes = *bytes;
  s.dataOffset = header;
  return s;
}

std::optional<ShardPackage> readShard(const std::string& folder, std::string& error) {
  const std::string descriptorPath = folder + "/datapackage.json";
  const auto fail = [&](const std::string& what) {
    error = sweep::quoted(folder) + ": " + what;
    return std::nullopt;
  };
  std::FILE* in = std::fopen(descriptorPath.c_str(), "rb");
  if (!in) return fail(std::string("cannot read its datapackage.json: ") + std::strerror(errno));
  std::string text;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
    text.append(chunk, n);
    if (text.size() > kMaxDescriptorBytes) break;
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return fail("cannot read its datapackage.json");
  std::string why;
  std::optional<ShardPackage> shard = parseShardDescriptor(text, why);
  if (!shard) return fail(why);
  shard->folder = folder;
  const std::string meansPath = folder + "/" + shard->meansPath;
  struct stat info {};
  if (stat(meansPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return fail("cannot read " + sweep::quoted(shard->meansPath) + ": " +
                (errno ? std::strerror(errno) : "not a file"));
  if (std::size_t(info.st_size) != shard->meansBytes)
    return fail(sweep::quoted(shard->meansPath) + " has " + std::to_string(info.st_size) +
                " bytes, not the " + std::to_string(shard->meansBytes) +
                " its descriptor gives: it is damaged or was cut short");
  std::string head(shard->dataOffset, '\0');
  in = std::fopen(meansPath.c_str(), "rb");
  const bool read = in && std::fread(head.data(), 1, head.size(), in) == head.size();
  if (in) std::fclose(in);
  if (!read) return fail("cannot read " + sweep::quoted(shard->meansPath));
  if (!npyHeaderMatches(head, shard->runs.count, shard->columns))
    return fail(sweep::quoted(shard->meansPath) + " does not begin with the .npy header of " +
                std::to_string(shard->runs.count) + " runs by " + std::to_string(shard->columns) +
                " generations of float32");
  return shard;
}

bool checkShardHash(const ShardPackage& shard, std::string& error) {
  const std::string path = shard.folder + "/" + shard.meansPath;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    error = sweep::quoted(shard.folder) + ": cannot read " + sweep::quoted(shard.meansPath) + ": " +
            std::strerror(errno);
    return false;
  }
  Sha256 hash;
  std::vector<char> chunk(1 << 20);
  std::size_t total = 0;
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0; total += n)
    hash.update({chunk.data(), n});
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed || total != shard.meansBytes || hash.hex() != shard.meansSha256) {
    error = sweep::quoted(shard.folder) + ": " + sweep::quoted(shard.meansPath) +
            (failed ? " cannot be read whole"
                    : " does not have the SHA-256 its descriptor gives: it is damaged");
    return false;
  }
  return true;
}

bool poolShards(std::vector<ShardPackage>& shards, std::vector<uint32_t>& missing,
                std::string& error) {
  missing.clear();
  if (shards.empty()) {
    error = "no shard given";
    return false;
  }
  const ShardPackage& first = shards.front();
  for (const ShardPackage& s : shards) {
    std::string differs;
    if (s.tool != first.tool || s.version != first.version || s.commit != first.commit)
      differs = "was written by " + s.tool + " " + s.version + " (" + s.commit + "), not " +
                first.tool + " " + first.version + " (" + first.commit + ")";
    else if (s.command != first.command)
      differs = "is of another sweep: " + sweep::quoted(s.command) + ", not " +
                sweep::quoted(first.command);
    else if (s.shard.count != first.shard.count)
      differs = "is one of " + std::to_string(s.shard.count) + " shards, not of " +
                std::to_string(first.shard.count);
    else if (s.totalRuns != first.totalRuns || s.columns != first.columns)
      differs = "describes the sweep's runs otherwise";
    if (!differs.empty()) {
      error =
          describeShard(s) + " does not belong with " + describeShard(first) + ": it " + differs;
      return false;
    }
  }
  std::stable_sort(shards.begin(), shards.end(), [](const ShardPackage& a, const ShardPackage& b) {
    return a.shard.index < b.shard.index;
  });
  for (std::size_t i = 1; i < shards.size(); ++i)
    if (shards[i].shard.index == shards[i - 1].shard.index) {
      error = "shard " + shardText(shards[i].shard) + " is given twice: in " +
              sweep::quoted(shards[i - 1].folder) + " and in " + sweep::quoted(shards[i].folder);
      return false;
    }
  std::size_t next = 0;
  for (uint32_t k = 0; k < first.shard.count; ++k) {
    if (next < shards.size() && shards[next].shard.index == k) {
      ++next;
    } else {
      missing.push_back(k);
    }
  }
  return true;
}

ShardSeries::~ShardSeries() {
  if (file_) std::fclose(file_);
}

bool ShardSeries::fill(std::size_t index, const Condition& condition, std::span<float> series) {
  const auto perRun = std::size_t(condition.generations());
  const std::size_t begin = index * seeds_, end = begin + seeds_;
  std::vector<unsigned char> row;
  for (std::size_t run = begin; run < end;) {
    // The shard holding the run: the shards are in order and together hold every run.
    std::size_t k = open_ != SIZE_MAX && shards_[open_].runs.first <= run ? open_ : 0;
    while (k < shards_.size() && shards_[k].runs.first + shards_[k].runs.count <= run) ++k;
    if (k == shards_.size() || shards_[k].runs.first > run) {
      error_ = "no shard holds run " + std::to_string(run);
      return false;
    }
    const ShardPackage& s = shards_[k];
    const std::size_t rowBytes = s.columns * 4;
    if (perRun > s.columns) {
      error_ = describeShard(s) + " has fewer generations than its sweep runs";
      return false;
    }
    if (k != open_) {
      if (file_) std::fclose(file_);
      open_ = k;
      file_ = std::fopen((s.folder + "/" + s.meansPath).c_str(), "rb");
    }
    const auto offset = (long long)(s.dataOffset + (run - s.runs.first) * rowBytes);
    if (!file_ || fseeko(file_, offset, SEEK_SET) != 0) {
      error_ = sweep::quoted(s.folder) + ": cannot read " + sweep::quoted(s.meansPath);
      return false;
    }
    const std::size_t rows = std::min(end, s.runs.first + s.runs.count) - run;
    row.resize(rowBytes);
    for (std::size_t i = 0; i < rows; ++i, ++run) {
      if (std::fread(row.data(), 1, rowBytes, file_) != rowBytes) {
        error_ = sweep::quoted(s.folder) + ": " + sweep::quoted(s.meansPath) + " ends early";
        return false;
      }
      float* out = &series[(run - begin) * perRun];
      for (std::size_t g = 0; g < perRun; ++g) out[g] = fromLittleEndian(&row[g * 4]);
    }
  }
  return true;
}

}  // namespace sweep

// libFuzzer target for what merge reads: one or two packages or shards, each a descriptor's
// text and its whole means file, opened as merge opens a folder (the descriptor, then the
// file's size, header, every value and its SHA-256) and then pooled as merge pools them
// (blocks of seeds, or a sweep's shards). The input holds the parts in the order descriptor,
// means, descriptor, means, each after a separator line (kSeparator). Whatever they hold,
// each step names one problem in one line, or hands on what the steps after it can trust:
// a package whose bytes are the hash it gives and whose every value is a mean fitness or
// the padding after a run, and a pool whose every seed's rows are its packages' own.
// A descriptor that starts with '#' has its means array's size and hash set from the means
// part before it is read, so that changed means reach the checks past the hash.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/means.h"
#include "sweep/package.h"
#include "sweep/pool.h"
#include "sweep/shard.h"

namespace {

constexpr std::string_view kSeparator = "\n--tavrin-fuzz-part--\n";

void require(bool holds) {
  if (!holds) std::abort();
}

bool oneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos &&
         text.find('\x1b') == std::string::npos;
}

std::vector<std::string_view> partsOf(std::string_view input) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; parts.size() < 4;) {
    const std::size_t next = input.find(kSeparator, at);
    parts.push_back(input.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) break;
    at = next + kSeparator.size();
  }
  return parts;
}

float valueAt(std::string_view means, std::size_t offset) {
  float v;
  std::memcpy(&v, means.data() + offset, sizeof v);
  return v;
}

// The means file read in place; every read past its end fails, as a short file's would.
sweep::MeansReader readerOf(std::string_view means) {
  return [means](std::size_t at, void* out, std::size_t n) {
    if (at > means.size() || n > means.size() - at) return false;
    std::memcpy(out, means.data() + at, n);
    return true;
  };
}

// What an opened package must be, checked from its bytes again.
void checkOpened(const sweep::PackageSource& s, std::string_view means) {
  const sweep::PackageContents& c = s.contents;
  require(sweep::sha256Hex(means) == c.meansSha256 && means.size() == c.meansBytes);
  const auto columns = std::size_t(sweep::longestGenerations(c.conditions));
  require(s.shape.rows == c.runs.count && s.shape.columns == columns);
  require(s.shape.dataOffset + s.shape.rows * columns * sizeof(float) == means.size());
  for (std::size_t row = 0; row < s.shape.rows; ++row) {
    const sweep::Condition& condition = c.conditions[(c.runs.first + row) / c.seeds.size()];
    for (std::size_t g = 0; g < columns; ++g) {
      const float v = valueAt(means, s.shape.dataOffset + (row * columns + g) * sizeof(float));
      require(g < std::size_t(condition.generations()) ? v >= 0 && v <= 1 : std::isnan(v));
    }
  }
}

// A run's series as its package holds it: the row of that run, up to its generations.
std::vector<float> rowOf(const sweep::PackageSource& s, std::string_view means, std::size_t row,
                         std::size_t generations) {
  std::vector<float> out(generations);
  for (std::size_t g = 0; g < generations; ++g)
    out[g] = valueAt(means, s.shape.dataOffset + (row * s.shape.columns + g) * sizeof(float));
  return out;
}

// Series a sweep would take from the pool are read only for pools this small.
constexpr std::size_t kMostValues = 1 << 16;

void checkPool(const std::vector<sweep::PackageSource>& given,
               const std::vector<std::string_view>& means) {
  const std::string version = given.front().contents.version;
  sweep::Pool pool;
  const std::string why = sweep::poolPackages(given, version, {}, pool);
  if (!why.empty()) {
    require(oneLine(why));
    return;
  }
  // The seeds are the union of the packages', in order, none twice, each from one package.
  std::set<uint16_t> seeds;
  std::size_t held = 0;
  for (const sweep::PackageSource& s : given) {
    seeds.insert(s.contents.seeds.begin(), s.contents.seeds.end());
    held += s.contents.seeds.size();
  }
  require(seeds.size() == held);
  require(std::vector<uint16_t>(seeds.begin(), seeds.end()) == pool.seeds);
  require(pool.placeOf.size() == given.size());
  for (std::size_t k = 0; k < given.size(); ++k)
    for (std::size_t i = 0; i < given[k].contents.seeds.size(); ++i)
      require(pool.seeds[pool.placeOf[k][i]] == given[k].contents.seeds[i]);
  // Each condition's series are the packages' rows, each seed's in its place.
  sweep::PoolSeries series(pool);
  for (std::size_t c = 0; c < pool.conditions.size(); ++c) {
    const auto generations = std::size_t(pool.conditions[c].generations());
    if (generations * pool.seeds.size() > kMostValues) return;
    std::vector<float> values(generations * pool.seeds.size(), -1);
    std::string error;
    require(series.fill(c, values, error) && error.empty());
    for (std::size_t k = 0; k < given.size(); ++k)
      for (std::size_t i = 0; i < given[k].contents.seeds.size(); ++i) {
        const std::vector<float> row =
            rowOf(given[k], means[k], c * given[k].contents.seeds.size() + i, generations);
        require(std::equal(row.begin(), row.end(),
                           values.begin() + std::ptrdiff_t(pool.placeOf[k][i] * generations)));
      }
  }
}

void checkShards(const std::vector<sweep::PackageSource>& given,
                 const std::vector<std::string_view>& means) {
  const std::string version = given.front().contents.version;
  sweep::ShardPool pool;
  const std::string why = sweep::poolShards(given, version, {}, pool);
  if (!why.empty()) {
    require(oneLine(why));
    return;
  }
  // One sweep, its shards in order, none twice; those not given are the missing ones.
  std::set<uint32_t> indices;
  for (const sweep::PackageSource& s : given) {
    require(s.contents.shard->count == pool.count && s.contents.seeds == pool.seeds);
    indices.insert(s.contents.shard->index);
  }
  require(indices.size() == given.size());
  require(pool.missing.size() + given.size() == pool.count);
  for (const uint32_t k : pool.missing) require(!indices.contains(k));
  for (std::size_t i = 1; i < pool.sources.size(); ++i)
    require(pool.sources[i - 1].contents.shard->index < pool.sources[i].contents.shard->index);
  if (!pool.missing.empty()) return;
  // Whole: the sweep's series, run by run, are the shards' rows.
  sweep::ShardSeries series(pool);
  const std::size_t runs = pool.seeds.size();
  for (std::size_t c = 0; c < pool.conditions.size(); ++c) {
    const auto generations = std::size_t(pool.conditions[c].generations());
    if (generations * runs > kMostValues) return;
    std::vector<float> values(generations * runs, -1);
    std::string error;
    require(series.fill(c, values, error) && error.empty());
    for (std::size_t r = 0; r < runs; ++r) {
      const std::size_t run = c * runs + r;
      for (std::size_t k = 0; k < given.size(); ++k) {
        const sweep::RunRange part = given[k].contents.runs;
        if (run < part.first || run >= part.first + part.count) continue;
        const std::vector<float> row = rowOf(given[k], means[k], run - part.first, generations);
        require(
            std::equal(row.begin(), row.end(), values.begin() + std::ptrdiff_t(r * generations)));
      }
    }
  }
}

// The descriptor, with the means array's size and hash made those of means when it asks
// for it; as given when it is no JSON object with such an array.
std::string descriptorFor(std::string_view descriptor, std::string_view means) {
  if (!descriptor.starts_with('#')) return std::string(descriptor);
  descriptor.remove_prefix(1);
  sweep::Json d = sweep::parseJson(descriptor);
  if (!d.is_object() || !d.contains("resources") || !d["resources"].is_array())
    return std::string(descriptor);
  for (sweep::Json& r : d["resources"])
    if (r.is_object() && r.contains("format") && r["format"] == "npy") {
      r["bytes"] = means.size();
      r["hash"] = "sha256:" + sweep::sha256Hex(means);
    }
  return sweep::jsonText(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = partsOf({reinterpret_cast<const char*>(data), size});
  std::vector<sweep::PackageSource> sources;
  std::vector<std::string_view> means;
  for (std::size_t p = 0; p + 1 < parts.size(); p += 2) {
    const std::string name = p == 0 ? "a" : "b";
    sweep::PackageSource source;
    const std::string descriptor = descriptorFor(parts[p], parts[p + 1]);
    const std::string why =
        sweep::openPackage(name, descriptor, parts[p + 1].size(), readerOf(parts[p + 1]), source);
    if (!why.empty()) {
      // The line names the package's file at fault.
      require(oneLine(why));
      require(why.find("'" + name + "/") != std::string::npos);
      continue;
    }
    checkOpened(source, parts[p + 1]);
    sources.push_back(std::move(source));
    means.push_back(parts[p + 1]);
  }
  if (sources.empty()) return 0;
  const bool shards = std::any_of(sources.begin(), sources.end(),
                                  [](const auto& s) { return s.contents.shard.has_value(); });
  if (shards) {
    checkShards(sources, means);
  } else {
    checkPool(sources, means);
  }
  return 0;
}

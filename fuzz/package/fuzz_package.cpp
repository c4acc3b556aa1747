// libFuzzer target for reading a package back to pool it: the input is a descriptor's text,
// a NUL byte, then the start of its means file. Whatever they hold, the reader names one
// problem in one line, or hands on a sweep whose every condition can run, whose seeds
// repeat none, whose recorded command is its settings' own (with its design's table's name,
// for a design) and whose array's shape is its runs by their generations; a .npy header it
// takes leaves its data inside the file; and the means checked as they are read take and
// refuse what a check before reading does.
#include <algorithm>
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

void require(bool holds) {
  if (!holds) std::abort();
}

bool oneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos &&
         text.find('\x1b') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view descriptor = input.substr(0, nul);
  const std::string_view npy = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  sweep::PackageContents c;
  if (const std::string why = sweep::readDescriptor(descriptor, c); !why.empty()) {
    require(oneLine(why));
  } else {
    require(!c.conditions.empty() && !c.seeds.empty());
    require(std::set<uint16_t>(c.seeds.begin(), c.seeds.end()).size() == c.seeds.size());
    for (const sweep::Condition& condition : c.conditions)
      require(sweep::whyNot(condition).empty());
    require(sweep::commandOf(c.conditions, c.seeds, c.reach, sweep::designNameOf(c)) == c.command);
    require(!c.reach || (*c.reach >= 0 && *c.reach <= 1));
    require(c.meansPath.find('/') == std::string::npos && c.meansPath.front() != '.');
    require(c.meansSha256.size() == 64);
    // A shard holds its partition's runs of its sweep, at least one; a package all of them.
    const std::size_t runs = c.conditions.size() * c.seeds.size();
    if (c.shard) {
      const sweep::RunRange part = sweep::shardRuns(runs, *c.shard);
      require(c.shard->index < c.shard->count);
      require(part.first == c.runs.first && part.count == c.runs.count && part.count >= 1);
      require(c.runs.first + c.runs.count <= runs);
    } else {
      require(c.runs.first == 0 && c.runs.count == runs);
    }
    // Each condition written back into the array's account reads back the same.
    for (const sweep::Condition& condition : c.conditions) {
      sweep::Condition back;
      require(sweep::conditionFromJson(sweep::conditionJson(condition), back).empty());
      require(sweep::commandOf(std::span(&back, 1), c.seeds, {}) ==
              sweep::commandOf(std::span(&condition, 1), c.seeds, {}));
    }
  }

  sweep::NpyShape shape;
  if (const std::string why = sweep::readNpyHeader(npy, shape); !why.empty()) {
    require(oneLine(why));
  } else {
    require(shape.dataOffset <= npy.size());
    // The header this writes for that shape reads back as it.
    sweep::NpyShape again;
    const std::string header = sweep::npyHeader(shape.rows, shape.columns);
    require(sweep::readNpyHeader(header, again).empty());
    require(again.rows == shape.rows && again.columns == shape.columns);
    require(again.dataOffset == header.size() && header.size() % 64 == 0);
  }

  // The means checked as they are read, a few rows at a time (as a merge reads them), take
  // what the pass over the whole file at opening takes, and refuse the rest in its words.
  const auto read = [npy](std::size_t at, void* out, std::size_t n) {
    if (at > npy.size() || n > npy.size() - at) return false;
    std::memcpy(out, npy.data() + at, n);
    return true;
  };
  sweep::PackageSource now, asRead;
  const std::string whyNow = sweep::openPackage("p", descriptor, npy.size(), read, now);
  std::string whyAsRead =
      sweep::openPackage("p", descriptor, npy.size(), read, asRead, sweep::MeansCheck::AsRead);
  if (whyAsRead.empty()) {
    sweep::MeansStream stream(asRead);
    constexpr std::size_t kRows = 3;
    std::vector<float> rows(kRows * asRead.shape.columns);
    for (std::size_t row = 0; row < asRead.shape.rows && whyAsRead.empty(); row += kRows)
      stream.read(
          row, std::min(kRows, asRead.shape.rows - row),
          std::span(rows).first(std::min(kRows, asRead.shape.rows - row) * asRead.shape.columns),
          whyAsRead);
  }
  require(whyNow == whyAsRead);
  require(whyNow.empty() || oneLine(whyNow));
  return 0;
}

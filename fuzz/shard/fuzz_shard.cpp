// libFuzzer target for the shard reader that merge uses: the input is a shard's descriptor
// (datapackage.json). Whatever it is, the reader names one problem in one line, or hands on
// a shard whose runs are its partition's of a sweep it can hold, and whose array's size is
// its header and its shape's values; the same bytes read as the array's header match only
// the header of that shape.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sweep/option_table.h"
#include "sweep/shard.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<sweep::ShardPackage> shard = sweep::parseShardDescriptor(text, error);
  if (!shard) {
    require(!error.empty() && error.find('\n') == std::string::npos);
    for (const char c : error) require(c != '\x1b');
    return 0;
  }
  require(error.empty());
  require(shard->shard.index < shard->shard.count);
  require((long long)shard->shard.count <= sweep::option(sweep::kShard).high);
  const sweep::RunRange r = sweep::shardRuns(shard->totalRuns, shard->shard);
  require(r.first == shard->runs.first && r.count == shard->runs.count && r.count >= 1);
  require(r.first + r.count <= shard->totalRuns);
  require(shard->columns >= 1 && shard->columns <= std::size_t(Model::kMaxGenerations));
  const std::string header = sweep::npyHeader(shard->runs.count, shard->columns);
  require(shard->dataOffset == header.size());
  require(shard->meansBytes == header.size() + shard->runs.count * shard->columns * 4);
  require(!shard->meansPath.empty() && shard->meansPath.find('/') == std::string::npos &&
          shard->meansPath.front() != '.');
  require(shard->meansSha256.size() == 64);
  require(sweep::npyHeaderMatches(text, shard->runs.count, shard->columns) ==
          text.starts_with(header));
  return 0;
}

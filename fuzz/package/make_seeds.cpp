// Writes the package reader fuzzer's seeds: descriptors and means headers the tool writes
// (one sweep of the program's model, one whose conditions differ in length, two shards), and
// some that are refused; each a descriptor, a NUL byte, then the means file's start.
#include <fstream>
#include <string>
#include <vector>

#include "sweep/means.h"
#include "sweep/package.h"
#include "sweep/shard.h"

namespace {

std::string packageOf(const sweep::Grid& grid, const std::vector<uint16_t>& seeds,
                      std::optional<double> reach) {
  const std::vector<sweep::Condition> conditions = sweep::conditionsOf(grid);
  const std::string name = sweep::fileName("means", conditions, seeds, {}, "npy");
  const std::string header = sweep::npyHeader(conditions.size() * seeds.size(),
                                              std::size_t(sweep::longestGenerations(conditions)));
  const sweep::PackageFile means =
      sweep::packageFileOf(name, header.size(), sweep::sha256Hex(header));
  sweep::Json d = sweep::packageDescriptor(conditions, seeds, reach, std::span(&means, 1),
                                           {"tavrin-sim", "0.1.0", "0000000"});
  return sweep::jsonText(d) + '\0' + header + std::string(64, '\0');
}

// A shard's descriptor as the shard writer makes it, and its means file's start.
std::string shardOf(const sweep::Grid& grid, const std::vector<uint16_t>& seeds,
                    std::optional<double> reach, sweep::Shard shard) {
  const std::vector<sweep::Condition> conditions = sweep::conditionsOf(grid);
  const sweep::RunRange part = sweep::shardRuns(conditions.size() * seeds.size(), shard);
  const std::string header =
      sweep::npyHeader(part.count, std::size_t(sweep::longestGenerations(conditions)));
  const sweep::PackageFile means = sweep::packageFileOf(
      sweep::shardFileName(conditions, seeds, shard), header.size(), sweep::sha256Hex(header));
  const sweep::Json d = sweep::shardDescriptor(conditions, seeds, reach, shard, means,
                                               {"tavrin-sim", "0.1.0", "0000000"});
  return sweep::jsonText(d) + '\0' + header + std::string(64, '\0');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using S = sweep::ModelSetting;
  const std::vector<std::string> seeds = {
      packageOf({{0, 50}, {}}, {0, 1, 2, 3}, 0.9),
      packageOf({{10, 90}, {{S::Cut, {2, 10}}, {S::Generations, {30, 45}}, {S::Fitness, {1}}}},
                {7, 100, 101, 60000}, {}),
      packageOf({{5}, {{S::Mutation, {-3}}, {S::Sexual, {40}}}}, {65535}, 0.123456789012),
      shardOf({{0, 50, 99}, {{S::Generations, {30, 70}}}}, {0, 1, 2, 3, 4, 5, 6}, 0.9, {2, 4}),
      shardOf({{20}, {}}, {5, 3, 9}, {}, {0, 1}),
      std::string("{\"tavrin\": {}}") + '\0' + "\x93NUMPY\x02",
      std::string("[1, 2") + '\0' + "\x93NUMPY\x01\x00\x10\x00{'shape': (3,), }",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i)
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
  return 0;
}

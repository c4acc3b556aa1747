// Writes the package reader fuzzer's seeds: descriptors and means headers as the tool makes
// them (one sweep of the program's model, one whose conditions differ in length, two
// shards of grids and one of a design), some that are refused, and the packages and shards given
// (folders tavrin-sim wrote); each a descriptor, a NUL byte, then the means file or its start.
//   make_package_seeds OUT [FOLDER...]
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A shard's descriptor as the shard writer makes it (of a design of the grid's rows when
// design), and its means file's start.
std::string shardOf(const sweep::Grid& grid, const std::vector<uint16_t>& seeds,
                    std::optional<double> reach, sweep::Shard shard, bool design = false) {
  const std::vector<sweep::Condition> conditions = sweep::conditionsOf(grid);
  const sweep::RunRange part = sweep::shardRuns(conditions.size() * seeds.size(), shard);
  const std::string header =
      sweep::npyHeader(part.count, std::size_t(sweep::longestGenerations(conditions)));
  const sweep::PackageFile means = sweep::packageFileOf(
      sweep::shardFileName(conditions, seeds, shard), header.size(), sweep::sha256Hex(header));
  const sweep::Json d = sweep::shardDescriptor(conditions, seeds, reach, shard, means,
                                               {"tavrin-sim", "0.1.0", "0000000"}, design);
  return sweep::jsonText(d) + '\0' + header + std::string(64, '\0');
}

// A package or shard tavrin-sim wrote: its descriptor, a NUL byte, then its means file.
std::string writtenPackage(const std::filesystem::path& folder) {
  const auto whole = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string means;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".npy") means = whole(entry.path());
  return whole(folder / "datapackage.json") + '\0' + means;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using S = sweep::ModelSetting;
  std::vector<std::string> seeds = {
      packageOf({{0, 50}, {}}, {0, 1, 2, 3}, 0.9),
      packageOf({{10, 90}, {{S::Cut, {2, 10}}, {S::Generations, {30, 45}}, {S::Fitness, {1}}}},
                {7, 100, 101, 60000}, {}),
      packageOf({{5}, {{S::Mutation, {-3}}, {S::Sexual, {40}}}}, {65535}, 0.123456789012),
      shardOf({{0, 50, 99}, {{S::Generations, {30, 70}}}}, {0, 1, 2, 3, 4, 5, 6}, 0.9, {2, 4}),
      shardOf({{20}, {}}, {5, 3, 9}, {}, {0, 1}),
      shardOf({{60, 0}, {{S::Genes, {12, 24}}}}, {1, 2, 3}, 0.8, {1, 3}, true),
      std::string("{\"tavrin\": {}}") + '\0' + "\x93NUMPY\x02",
      std::string("[1, 2") + '\0' + "\x93NUMPY\x01\x00\x10\x00{'shape': (3,), }",
  };
  // And the packages given, as the tool wrote them.
  for (int i = 2; i < argc; ++i) seeds.push_back(writtenPackage(argv[i]));
  for (std::size_t i = 0; i < seeds.size(); ++i)
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
  return 0;
}

// Writes the merge reader fuzzer's seeds from packages and shards tavrin-sim wrote: each a
// descriptor and its means file, alone, in the pairs merge pools (two blocks of seeds, two
// shards of one sweep, of a grid and of a design) and in pairs it refuses (a shard twice, a
// shard and a package, two packages with seeds in common, a design's with a grid's), each also with
// its hashes to be set from its means; parts after a separator line as fuzz_pool.cpp reads them.
//   make_pool_seeds OUT NAME=FOLDER...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kSeparator[] = "\n--tavrin-fuzz-part--\n";

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A package's descriptor and its means file, as one part each.
std::string partsOf(const std::filesystem::path& folder) {
  std::string means;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".npy") means = readWhole(entry.path());
  return readWhole(folder / "datapackage.json") + kSeparator + means;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::map<std::string, std::string> packages;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return 2;
    const std::string parts = partsOf(arg.substr(eq + 1));
    if (parts.size() <= sizeof kSeparator) {
      std::fprintf(stderr, "make_pool_seeds: no package in %s\n", arg.c_str() + eq + 1);
      return 1;
    }
    packages[arg.substr(0, eq)] = parts;
  }
  std::vector<std::string> seeds;
  seeds.reserve(packages.size());
  for (const auto& [name, parts] : packages) seeds.push_back(parts);
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"low", "high"},      {"high", "low"},        {"shard0", "shard1"},   {"shard1", "shard0"},
      {"low", "low"},       {"shard0", "low"},      {"shard1", "shard1"},   {"low", "overlap"},
      {"mixed0", "mixed1"}, {"design0", "design1"}, {"dshard1", "dshard0"}, {"design0", "low"},
      {"dshard0", "shard1"}};
  for (const auto& [a, b] : pairs) {
    if (!packages.contains(a) || !packages.contains(b)) {
      std::fprintf(stderr, "make_pool_seeds: no package named %s or %s\n", a.c_str(), b.c_str());
      return 1;
    }
    seeds.push_back(packages[a] + kSeparator + packages[b]);
  }
  // The same with the hashes to be set from the means, so that changed means are read on.
  for (std::size_t i = 0, n = seeds.size(); i < n; ++i) {
    std::string fixed = "#" + seeds[i];
    if (const std::size_t second = fixed.find(kSeparator, fixed.find(kSeparator) + 1);
        second != std::string::npos)
      fixed.insert(second + sizeof kSeparator - 1, "#");
    seeds.push_back(fixed);
  }
  for (std::size_t i = 0; i < seeds.size(); ++i)
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
  return 0;
}

// tavrin-sim built for WebAssembly and run under node gives the same bytes as the native
// tavrin-sim, on stdout and in its files, for a table of seeds, percentages and overrides.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs in folder, where the files the arguments name are written.
Outcome run(const std::string& program, const std::string& args, const std::string& folder) {
  static int calls = 0;
  const std::string errFile = testing::TempDir() + "tavrin_web_sim_" + std::to_string(getpid()) +
                              "_" + std::to_string(++calls) + ".txt";
  Outcome outcome;
  FILE* pipe = popen(
      ("cd '" + folder + "' && " + program + " " + args + " 2>'" + errFile + "'").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream text;
  text << std::ifstream(errFile).rdbuf();
  outcome.err = text.str();
  std::remove(errFile.c_str());
  return outcome;
}

// Node 20's fetch would take the wasm file's path for an address.
const std::string kWasm =
    std::string("'") + TAVRIN_NODE + "' --no-experimental-fetch '" + TAVRIN_SIM_WASM + "'";
const std::string kNative = std::string("'") + TAVRIN_SIM_NATIVE + "'";

// A shell command over quoted folder names.
std::string shellLine(const char* command, std::initializer_list<std::string> folders) {
  std::string line = command;
  for (const std::string& f : folders) line.append(" '").append(f).append("'");
  return line;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every "@" in args names a file in the run's own folder, where each tool runs.
std::string inFolder(std::string args) {
  for (std::size_t at; (at = args.find('@')) != std::string::npos;) args.erase(at, 1);
  return args;
}

// The descriptor's last block, where each run differs.
const std::string kProvenance = "\n  \"provenance\": {";

// The files to compare: a name ending in '/' stands for every file the native run wrote in
// that folder.
std::vector<std::string> expandedFolders(const std::vector<const char*>& files,
                                         const std::string& native, const std::string& wasm) {
  std::vector<std::string> out;
  for (const std::string file : files) {
    if (!file.ends_with("/")) {
      out.push_back(file);
      continue;
    }
    std::vector<std::string> inside, wasmInside;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(native) / file, error))
      inside.push_back(file + entry.path().filename().string());
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(wasm) / file, error))
      wasmInside.push_back(file + entry.path().filename().string());
    std::sort(inside.begin(), inside.end());
    std::sort(wasmInside.begin(), wasmInside.end());
    EXPECT_EQ(wasmInside, inside) << file;
    EXPECT_GE(inside.size(), 6u) << file;  // summary, two pictures twice, the descriptor
    out.insert(out.end(), inside.begin(), inside.end());
  }
  return out;
}

TEST(WebSim, SameBytesAsNative) {
  struct Case {
    const char* args;
    std::vector<const char*> files;  // written into the run's folder, compared byte for byte
  };
  const Case cases[] = {
      // Single runs, as Tavrin's Plot, and with every override at and past its ends.
      {"--percent 0 --seed 0", {}},
      {"--percent 50 --seed 7", {}},
      {"--percent 99 --seed 65535", {}},
      {"--percent 33 --seed 40000", {}},
      {"--percent 75 --seed 2 --cut 0", {}},
      {"--percent 50 --seed 9 --cut 99", {}},
      {"--percent 20 --seed 31 --mutation 100", {}},
      {"--percent 20 --seed 31 --mutation -32768 --sexual 32767", {}},
      {"--percent 60 --seed 1000 --sexual -5", {}},
      {"--percent 10 --seed 5 --mutation 3 --sexual 40 --runs @runs.csv", {"runs.csv"}},
      // Sweeps: percent lists and ranges, seed lists and replicates, their files.
      {"--percent 0,50,99 --seeds 0:19 --runs @runs.csv --plot @plot.svg",
       {"runs.csv", "plot.svg"}},
      {"--percent 0:99:33 --replicates 12 --seed 65520 --reach 0.8", {}},
      {"--percent 5,20 --seeds 3,1000:1010,60000 --mutation 1 --plot @plot.png", {"plot.png"}},
      {"--percent 40 --seeds 0:99 --threads 3 --reach 0.9 --reach-out @reach.csv --plot @plot.png",
       {"reach.csv", "plot.png"}},
      {"--percent 1:4 --seeds 100:140 --cut 50 --sexual 70 --threads 1", {}},
      // The model's options: another shape alone, and lists of them crossed.
      {"--percent 50 --seed 3 --population 57 --genes 40 --generations 90 --fitness ones "
       "--crossover uniform --cut 5",
       {}},
      {"--percent 0,99 --seeds 0:9 --cut 3 --fitness value,ones --genes 64 --runs @runs.csv "
       "--reach 0.6 --plot @plot.svg",
       {"runs.csv", "plot.svg"}},
      {"--percent 20 --replicates 5 --population 2,300 --cut 1 --generations 120 --mutation 0,2 "
       "--reach 0.7 --reach-out @reach.csv --plot @plot.png",
       {"reach.csv", "plot.png"}},
      // The result against the percentage, and the package: every file, and the descriptor
      // but for its provenance (where, when and at what cost each ran).
      {"--percent 0,50,99 --seeds 0:19 --plot-end @end.svg", {"end.svg"}},
      {"--percent 10,60 --seeds 5:24 --mutation 0,2 --reach 0.7 --plot-end @end.png", {"end.png"}},
      {"--percent 0:90:45 --seeds 0:29 --cut 13 --reach 0.8 --runs @runs.csv --package @pkg",
       {"runs.csv", "pkg/"}},
      {"--percent 20,40 --replicates 8 --population 57,300 --package @pkg", {"pkg/"}},
  };
  const std::string root = testing::TempDir() + "tavrin_web_sim_" + std::to_string(getpid());
  int n = 0;
  for (const Case& c : cases) {
    const std::string native = root + "_" + std::to_string(++n) + "_native",
                      wasm = root + "_" + std::to_string(n) + "_wasm";
    ASSERT_EQ(std::system(shellLine("mkdir -p", {native, wasm}).c_str()), 0);
    const Outcome fromNative = run(kNative, inFolder(c.args), native),
                  fromWasm = run(kWasm, inFolder(c.args), wasm);
    ASSERT_EQ(fromNative.status, 0) << c.args << "\n" << fromNative.err;
    EXPECT_EQ(fromWasm.status, 0) << c.args << "\n" << fromWasm.err;
    EXPECT_GE(std::count(fromNative.out.begin(), fromNative.out.end(), '\n'), 70)
        << c.args << ": all 70 generations";
    EXPECT_EQ(fromWasm.out, fromNative.out) << c.args;
    EXPECT_EQ(fromWasm.err, fromNative.err) << c.args;
    for (const std::string& file : expandedFolders(c.files, native, wasm)) {
      const std::filesystem::path nativeFile = std::filesystem::path(native) / file,
                                  wasmFile = std::filesystem::path(wasm) / file;
      std::string expected = readAll(nativeFile.string()), actual = readAll(wasmFile.string());
      if (file.ends_with("/datapackage.json")) {
        EXPECT_NE(expected.find(kProvenance), std::string::npos) << expected;
        expected = expected.substr(0, expected.find(kProvenance));
        actual = actual.substr(0, actual.find(kProvenance));
      }
      EXPECT_FALSE(expected.empty()) << c.args << ": " << file;
      EXPECT_TRUE(actual == expected) << c.args << ": " << file << " differs";
      // With the same permissions, those of a new file under the umask.
      struct stat fromNativeTool {
      }, fromWasmTool{};
      ASSERT_EQ(stat(nativeFile.c_str(), &fromNativeTool), 0) << file;
      ASSERT_EQ(stat(wasmFile.c_str(), &fromWasmTool), 0) << file;
      EXPECT_EQ(fromWasmTool.st_mode, fromNativeTool.st_mode) << c.args << ": " << file;
    }
    std::system(shellLine("rm -rf", {native, wasm}).c_str());
  }
}

// Pooling the same packages: the same stdout and package, the descriptor but for its
// provenance; and the same refusal of a package whose means do not match their hash.
TEST(WebSim, MergesAsNative) {
  const std::string root = testing::TempDir() + "tavrin_web_merge_" + std::to_string(getpid());
  const std::string a = root + "/a", b = root + "/b", bad = root + "/bad";
  ASSERT_EQ(std::system(shellLine("mkdir -p", {root}).c_str()), 0);
  for (const auto& [folder, seeds] : {std::pair{a, "0:9"}, std::pair{b, "10:24"}}) {
    const Outcome made = run(kNative,
                             "--percent 0,60 --cut 3,12 --reach 0.8 --quiet --seeds " +
                                 std::string(seeds) + " --package '" + folder + "'",
                             root);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const std::string merge = "merge '" + b + "' '" + a + "' --quiet --package ";
  const Outcome fromNative = run(kNative, merge + "native", root),
                fromWasm = run(kWasm, merge + "wasm", root);
  ASSERT_EQ(fromNative.status, 0) << fromNative.err;
  EXPECT_EQ(fromWasm.status, 0) << fromWasm.err;
  EXPECT_EQ(fromWasm.out, fromNative.out);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/native"))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names.size(), 8u);  // summary, reach, means, two pictures twice, the descriptor
  for (const std::string& name : names) {
    std::string expected = readAll(std::filesystem::path(root) / "native" / name),
                actual = readAll(std::filesystem::path(root) / "wasm" / name);
    if (name == "datapackage.json") {
      expected = expected.substr(0, expected.find(kProvenance));
      actual = actual.substr(0, actual.find(kProvenance));
    }
    EXPECT_TRUE(actual == expected) << name << " differs";
  }
  ASSERT_EQ(std::system(shellLine("cp -r", {a, bad}).c_str()), 0);
  for (const auto& entry : std::filesystem::directory_iterator(bad))
    if (entry.path().extension() == ".npy") {
      std::fstream npy(entry.path(), std::ios::binary | std::ios::in | std::ios::out);
      npy.seekp(128);
      npy.write("\0\0\0\x3f", 4);  // 0.5, a fitness like any other, but not the one hashed
    }
  const std::string refused = "merge '" + bad + "' '" + b + "' --package out";
  const Outcome nativeRefusal = run(kNative, refused, root),
                wasmRefusal = run(kWasm, refused, root);
  EXPECT_EQ(nativeRefusal.status, 2) << nativeRefusal.err;
  EXPECT_EQ(wasmRefusal.status, 2);
  EXPECT_NE(nativeRefusal.err.find("does not match the SHA-256"), std::string::npos)
      << nativeRefusal.err;
  EXPECT_EQ(wasmRefusal.err, nativeRefusal.err);
  std::system(shellLine("rm -rf", {root}).c_str());
}

// Refused arguments: the same message and exit status.
TEST(WebSim, SameRefusalsAsNative) {
  for (const char* args :
       {"--percent 100 --seed 1", "--percent 5 --seeds 3:1", "--percent 5 --seed 1 --reach 1.5",
        "--percent 5 --seed 1 --reach 0x1", "--percent 5 --seed 1 --plot x.gif",
        "--percent 50 --seed 1 --population 13", "--percent 50 --seed 1 --fitness bogus",
        "--percent 50 --seed 1 --cut 4 --population 4,9"}) {
    const Outcome fromNative = run(kNative, args, testing::TempDir()),
                  fromWasm = run(kWasm, args, testing::TempDir());
    EXPECT_NE(fromNative.status, 0) << args;
    EXPECT_EQ(fromWasm.status, fromNative.status) << args;
    EXPECT_EQ(fromWasm.err, fromNative.err) << args;
    EXPECT_EQ(fromWasm.out, fromNative.out) << args;
  }
}

}  // namespace

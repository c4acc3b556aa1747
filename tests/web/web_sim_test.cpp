// The simulation built for WebAssembly and run under node (sim_series) prints the same
// bytes as the native tavrin-sim, for a table of seeds, percentages and overrides.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run(const std::string& program, const std::string& args) {
  static int calls = 0;
  const std::string errFile = testing::TempDir() + "tavrin_web_sim_" + std::to_string(getpid()) + "_" +
                              std::to_string(++calls) + ".txt";
  Outcome outcome;
  FILE* pipe = popen((program + " " + args + " 2>'" + errFile + "'").c_str(), "r");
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
const std::string kWasm = std::string("'") + TAVRIN_NODE + "' --no-experimental-fetch '" + TAVRIN_SIM_WASM + "'";
const std::string kNative = std::string("'") + TAVRIN_SIM_NATIVE + "'";

TEST(WebSim, SameBytesAsNative) {
  struct Case {
    const char* tool;  // tavrin-sim's arguments
    const char* wasm;  // sim_series's: percent, seed [, cut, mutation, sexual]
  };
  const Case cases[] = {
      {"--percent 0 --seed 0", "0 0"},
      {"--percent 50 --seed 0", "50 0"},
      {"--percent 50 --seed 7", "50 7"},
      {"--percent 99 --seed 65535", "99 65535"},
      {"--percent 1 --seed 12345", "1 12345"},
      {"--percent 33 --seed 40000", "33 40000"},
      {"--percent 75 --seed 2 --cut 0", "75 2 0 0 75"},
      {"--percent 50 --seed 9 --cut 99", "50 9 99 0 50"},
      {"--percent 20 --seed 31 --mutation 100", "20 31 7 100 20"},
      {"--percent 20 --seed 31 --mutation -32768 --sexual 32767", "20 31 7 -32768 32767"},
      {"--percent 60 --seed 1000 --sexual -5", "60 1000 15 0 -5"},
      {"--percent 10 --seed 5 --mutation 3 --sexual 40", "10 5 5 3 40"},
  };
  for (const Case& c : cases) {
    const Outcome native = run(kNative, c.tool), wasm = run(kWasm, c.wasm);
    ASSERT_EQ(native.status, 0) << c.tool << "\n" << native.err;
    EXPECT_EQ(wasm.status, 0) << c.wasm << "\n" << wasm.err;
    EXPECT_NE(native.out.find("\n69,"), std::string::npos) << c.tool << ": all 70 generations";
    EXPECT_EQ(wasm.out, native.out) << c.tool;
  }
}

}  // namespace

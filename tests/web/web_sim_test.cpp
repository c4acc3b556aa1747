// tavrin-sim built for WebAssembly and run under node prints the same bytes, and exits the
// same way, as the native tool, for a table of seeds, percentages and overrides.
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
  const char* cases[] = {
      "--percent 0 --seed 0",
      "--percent 50 --seed 0",
      "--percent 50 --seed 7",
      "--percent 99 --seed 65535",
      "--percent 1 --seed 12345",
      "--percent 33 --seed 40000",
      "--percent 75 --seed 2 --cut 0",
      "--percent 50 --seed 9 --cut 99",
      "--percent 20 --seed 31 --mutation 100",
      "--percent 20 --seed 31 --mutation -32768 --sexual 32767",
      "--percent 60 --seed 1000 --sexual -5",
      "--percent 100",  // refused alike
      "--help",
  };
  for (const char* args : cases) {
    const Outcome native = run(kNative, args), wasm = run(kWasm, args);
    EXPECT_EQ(wasm.status, native.status) << args << "\n" << wasm.err;
    EXPECT_EQ(wasm.out, native.out) << args;
    EXPECT_EQ(wasm.err, native.err) << args;
    if (std::string(args).find("--seed") != std::string::npos) {
      EXPECT_EQ(native.status, 0) << args;
      EXPECT_NE(native.out.find("69,"), std::string::npos) << args << ": all 70 generations";
    }
  }
}

}  // namespace

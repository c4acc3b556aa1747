// tavrin-sim: its argument checking, and the real executable's output and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "sim/experiment.h"
#include "sim/random.h"

namespace {

using Action = ParsedArguments::Action;

ParsedArguments parse(std::vector<const char*> args) { return parseArguments(args); }

TEST(TavrinSimOptions, DerivesWhatIsNotGiven) {
  struct Case {
    std::vector<const char*> args;
    SimOptions expected;
  };
  const Case cases[] = {
      {{"--percent", "50"}, {50, false, 0, 13, 0, 50}},
      {{"--percent", "0"}, {0, false, 0, 3, 0, 0}},
      {{"--percent", "99", "--seed", "65535"}, {99, true, 65535, 22, 0, 99}},
      {{"--percent=4", "--seed=0"}, {4, true, 0, 3, 0, 4}},
      {{"--seed", "7", "--percent", "95"}, {95, true, 7, 22, 0, 95}},
      {{"--percent", "50", "--cut", "0", "--mutation", "-32768", "--sexual", "32767"},
       {50, false, 0, 0, -32768, 32767}},
      {{"--percent", "1", "--cut", "99", "--mutation", "100", "--sexual", "-5"},
       {1, false, 0, 99, 100, -5}},
      {{"--percent", "10", "--percent", "20"}, {20, false, 0, 7, 0, 20}},  // the last one counts
  };
  for (const Case& c : cases) {
    const ParsedArguments parsed = parse(c.args);
    ASSERT_EQ(parsed.action, Action::Run) << c.args[0] << " ...: " << parsed.error;
    const SimOptions& o = parsed.options;
    const SimOptions& e = c.expected;
    EXPECT_EQ(o.percent, e.percent);
    EXPECT_EQ(o.seedGiven, e.seedGiven);
    if (e.seedGiven) {
      EXPECT_EQ(o.seed, e.seed);
    }
    EXPECT_EQ(o.cut, e.cut);
    EXPECT_EQ(o.mutation, e.mutation);
    EXPECT_EQ(o.sexual, e.sexual);
  }
}

TEST(TavrinSimOptions, RejectsBadInputNamingTheProblem) {
  struct Case {
    std::vector<const char*> args;
    const char* mentions;
  };
  const Case cases[] = {
      {{}, "--percent is required"},
      {{"--seed", "5"}, "--percent is required"},
      {{"--percent"}, "--percent needs a value"},
      {{"--percent", "50", "--seed"}, "--seed needs a value"},
      {{"--percent", "abc"}, "'abc'"},
      {{"--percent", "5x"}, "'5x'"},
      {{"--percent", ""}, "--percent needs a whole number"},
      {{"--percent", "2.5"}, "'2.5'"},
      {{"--percent", "100"}, "--percent must lie between 0 and 99"},
      {{"--percent", "-1"}, "--percent must lie between 0 and 99"},
      {{"--percent", "50", "--seed", "65536"}, "--seed must lie between 0 and 65535"},
      {{"--percent", "50", "--seed", "-1"}, "--seed must lie between 0 and 65535"},
      {{"--percent", "50", "--cut", "100"}, "--cut must lie between 0 and 99"},
      {{"--percent", "50", "--cut", "-1"}, "--cut must lie between 0 and 99"},
      {{"--percent", "50", "--mutation", "32768"}, "--mutation must lie between -32768 and 32767"},
      {{"--percent", "50", "--sexual", "-32769"}, "--sexual must lie between -32768 and 32767"},
      {{"--percent", "50", "--sexual", "99999999999999999999999"}, "--sexual must lie between"},
      {{"--percent", "50", "--speed", "3"}, "unknown option '--speed'"},
      {{"--percent", "50", "extra"}, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    const ParsedArguments parsed = parse(c.args);
    std::string args;
    for (const char* a : c.args) args += std::string(a) + " ";
    EXPECT_EQ(parsed.action, Action::Error) << args;
    EXPECT_NE(parsed.error.find(c.mentions), std::string::npos)
        << args << ": \"" << parsed.error << "\" does not mention \"" << c.mentions << "\"";
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << args;
  }
}

TEST(TavrinSimOptions, HelpNamesEveryOption) {
  EXPECT_EQ(parse({"--help"}).action, Action::Help);
  EXPECT_EQ(parse({"--percent", "5", "--help"}).action, Action::Help);
  const std::string usage = usageText();
  for (const char* option : {"--percent", "--seed", "--cut", "--mutation", "--sexual", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome runTool(const std::string& args) {
  // ctest runs tests in parallel: a file of this process and call for stderr.
  static int calls = 0;
  const std::string errFile = testing::TempDir() + "tavrin_sim_stderr_" +
                              std::to_string(getpid()) + "_" + std::to_string(++calls) + ".txt";
  const std::string command = std::string("'") + TAVRIN_SIM_EXE + "' " + args + " 2>'" + errFile + "'";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  outcome.err = text.str();
  std::remove(errFile.c_str());
  return outcome;
}

TEST(TavrinSimTool, PrintsTheSeriesOfTheSeedAsCsv) {
  const Outcome outcome = runTool("--percent 50 --seed 0");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "tavrin-sim: seed 0\n");

  std::istringstream lines(outcome.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "generation,mean_fitness");
  float series[kGenerationCount];
  SeedRandom(0);
  RunExperiment(series, 13, 0, 50);
  for (int g = 0; g < kGenerationCount; ++g) {
    ASSERT_TRUE(std::getline(lines, line)) << "row " << g << " missing";
    const size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    EXPECT_EQ(std::stoi(line.substr(0, comma)), g);
    // Read back, the printed value is the very same single-precision number.
    EXPECT_EQ(std::strtof(line.c_str() + comma + 1, nullptr), series[g]) << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << "extra line: " << line;
  EXPECT_NE(outcome.out.find("\n0,0.469106674\n1,0.563683093\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("\n69,0.955313742\n"), std::string::npos);
}

TEST(TavrinSimTool, OverridesReachBreeding) {
  const Outcome outcome = runTool("--percent 50 --seed 9 --cut 0 --mutation 2 --sexual 100");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  float series[kGenerationCount];
  SeedRandom(9);
  RunExperiment(series, 0, 2, 100);
  char last[64];
  std::snprintf(last, sizeof last, "\n69,%.9g\n", double(series[69]));
  EXPECT_NE(outcome.out.find(last), std::string::npos) << outcome.out;
}

TEST(TavrinSimTool, WithoutASeedReportsTheOneItUsed) {
  const Outcome outcome = runTool("--percent 0");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  unsigned seed = 0;
  ASSERT_EQ(std::sscanf(outcome.err.c_str(), "tavrin-sim: seed %u\n", &seed), 1) << outcome.err;
  // The series is the one of the seed it reports.
  EXPECT_EQ(runTool("--percent 0 --seed " + std::to_string(seed)).out, outcome.out);
}

TEST(TavrinSimTool, ExitStatusAndStreams) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"--help", 0},
      {"", 2},
      {"--percent", 2},
      {"--percent x", 2},
      {"--percent 100", 2},
      {"--percent 5 --seed 70000", 2},
      {"--percent 5 --cut 100", 2},
      {"--percent 5 --mutation 40000", 2},
      {"--percent 5 --sexual -40000", 2},
      {"--percent 5 --bogus", 2},
  };
  for (const Case& c : cases) {
    const Outcome outcome = runTool(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.args;
    if (c.status == 2) {
      EXPECT_EQ(outcome.out, "") << c.args;
      // One line naming the problem.
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
      EXPECT_EQ(outcome.err.rfind("tavrin-sim: ", 0), 0u) << outcome.err;
    } else {
      EXPECT_NE(outcome.out.find("Usage: tavrin-sim"), std::string::npos) << c.args;
      EXPECT_EQ(outcome.err, "") << c.args;
    }
  }
}

}  // namespace

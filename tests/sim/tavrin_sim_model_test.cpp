// tavrin-sim with the model's options, run as the real executable: a sweep of lists against
// each of its conditions run alone and against the plain reference model, the columns of
// listed options, and sweeps too large for memory refused before they start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_reference.h"
#include "tool_process.h"

namespace {

using tool_process::Folder;
using tool_process::Outcome;
using tool_process::readWhole;
using tool_process::run;

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The value as the CSV files write it.
std::string csvNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

// One condition of the sweep below: its key columns' values and the options that run it
// alone.
struct Alone {
  std::string key;  // "percent,cut,population,fitness" values
  std::vector<std::string> args;
};

TEST(TavrinSimModel, ASweepOfListsIsEachConditionRunAlone) {
  const std::vector<std::string> common = {
      "--genes", "8", "--generations", "40", "--seeds", "3:17", "--mutation", "1", "--quiet"};
  Folder folder;
  std::vector<std::string> args = {"--percent",    "0,50",
                                   "--cut",        "3,10",
                                   "--fitness",    "value,ones",
                                   "--population", "30,100",
                                   "--runs",       folder / "runs.csv",
                                   "--reach",      "0.6",
                                   "--reach-out",  folder / "reach.csv"};
  args.insert(args.end(), common.begin(), common.end());
  const Outcome sweep = run(args);
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  const std::string runs = readWhole(folder / "runs.csv");
  const std::string reach = readWhole(folder / "reach.csv");
  // In the table's order: cut before population before fitness, whatever the command's.
  EXPECT_EQ(firstLine(sweep.out),
            "percent,cut,population,fitness,generation,runs,mean,sd,ci95_low,ci95_high,p05,"
            "median,p95,min,max");
  EXPECT_EQ(firstLine(runs), "percent,cut,population,fitness,seed,generation,mean_fitness");
  EXPECT_EQ(firstLine(reach),
            "percent,cut,population,fitness,threshold,runs,reached,share,first_q1,first_median,"
            "first_q3");

  // Nested loops in the grid's order: percent, then the table's order of the options.
  std::vector<Alone> alone;
  for (const char* p : {"0", "50"})
    for (const char* cut : {"3", "10"})
      for (const char* population : {"30", "100"})
        for (const char* fitness : {"value", "ones"})
          alone.push_back(
              {std::string(p) + "," + cut + "," + population + "," + fitness,
               {"--percent", p, "--cut", cut, "--population", population, "--fitness", fitness}});
  std::string summary = firstLine(sweep.out) + "\n", runsRows = firstLine(runs) + "\n",
              reachRows = firstLine(reach) + "\n";
  for (const Alone& a : alone) {
    Folder own;
    std::vector<std::string> single = a.args;
    single.insert(single.end(),
                  {"--runs", own / "runs.csv", "--reach", "0.6", "--reach-out", own / "reach.csv"});
    single.insert(single.end(), common.begin(), common.end());
    const Outcome one = run(single);
    ASSERT_EQ(one.status, 0) << a.key << ": " << one.err;
    // Alone, a condition's rows have the percentage alone as their key.
    const auto rekeyed = [&](const std::string& text) {
      std::string out;
      const std::vector<std::string> lines = splitLines(text);
      for (std::size_t i = 1; i < lines.size(); ++i)
        out += a.key + lines[i].substr(lines[i].find(',')) + "\n";
      return out;
    };
    EXPECT_EQ(firstLine(one.out).rfind("percent,generation,", 0), 0u) << one.out.substr(0, 80);
    summary += rekeyed(one.out);
    runsRows += rekeyed(readWhole(own / "runs.csv"));
    reachRows += rekeyed(readWhole(own / "reach.csv"));
  }
  EXPECT_EQ(sweep.out, summary);
  EXPECT_EQ(runs, runsRows);
  EXPECT_EQ(reach, reachRows);
  EXPECT_EQ(splitLines(runs).size(), 1 + 16u * 15 * 40);
}

TEST(TavrinSimModel, OneRunIsTheReferenceModels) {
  struct Case {
    std::vector<std::string> args;
    Model model;  // what the arguments ask for
    uint16_t seed;
  };
  const auto model = [](int32_t n, int32_t genes, int32_t generations, Fitness f, Crossover x,
                        int32_t cut, int32_t mutation, int32_t sexual) {
    Model m;
    m.population = n, m.genes = genes, m.generations = generations;
    m.fitness = f, m.crossover = x;
    m.cut = cut, m.mutation = mutation, m.sexual = sexual;
    return m;
  };
  const Case cases[] = {
      // The sexual share follows the percentage unless given (the cut of 50 %, 13, would
      // leave none of 7).
      {{"--percent", "50", "--population", "7", "--genes", "5", "--generations", "6", "--fitness",
        "ones", "--crossover", "uniform", "--cut", "2"},
       model(7, 5, 6, Fitness::Ones, Crossover::Uniform, 2, 0, 50),
       11},
      {{"--percent", "99", "--population", "2", "--cut", "1", "--genes", "1", "--generations", "3",
        "--mutation", "50"},
       model(2, 1, 3, Fitness::Value, Crossover::Half, 1, 50, 99),
       0},
      {{"--percent", "20", "--population", "333", "--genes", "64", "--generations", "12",
        "--crossover", "uniform", "--mutation", "3", "--sexual", "100"},
       model(333, 64, 12, Fitness::Value, Crossover::Uniform, 7, 3, 100),
       65535},
      {{"--percent", "0", "--genes", "33", "--generations", "90", "--fitness", "ones"},
       model(100, 33, 90, Fitness::Ones, Crossover::Half, 3, 0, 0),
       4242},
  };
  for (Case c : cases) {
    c.args.insert(c.args.end(), {"--seed", std::to_string(c.seed)});
    const Outcome tool = run(c.args);
    ASSERT_EQ(tool.status, 0) << c.args[1] << ": " << tool.err;
    std::string expected = "generation,mean_fitness\n";
    const reference::Run r = reference::run(c.model, c.seed);
    for (std::size_t g = 0; g < r.means.size(); ++g)
      expected += std::to_string(g) + "," + csvNumber(r.means[g]) + "\n";
    EXPECT_EQ(tool.out, expected) << c.args[1] << " " << c.args[3];
  }
}

TEST(TavrinSimModel, ListedOptionsAddTheirColumnsInTheTablesOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string key;       // the summary's columns before generation
    std::string firstRow;  // the start of the first row after the header
  };
  const Case cases[] = {
      {{"--percent", "5,6"}, "percent", "5,0,"},
      // One value is no column, whatever the option.
      {{"--percent", "5,6", "--cut", "4", "--genes", "10", "--fitness", "ones"}, "percent", "5,0,"},
      {{"--percent", "5", "--crossover", "uniform,half"}, "percent,crossover", "5,uniform,0,"},
      {{"--percent", "5", "--generations", "3,2", "--sexual", "1,2"},
       "percent,sexual,generations",
       "5,1,3,0,"},
      {{"--percent", "5", "--fitness", "ones,value", "--mutation", "0:1", "--population", "9,8",
        "--genes", "2,3", "--cut", "1,0"},
       "percent,cut,mutation,population,genes,fitness",
       "5,1,0,9,2,ones,0,"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--replicates", "2", "--generations", "3"});
    // --generations given in the case wins; the tool takes each option once.
    if (std::find(c.args.begin(), c.args.end(), "--generations") != c.args.end())
      args.resize(args.size() - 2);
    const Outcome tool = run(args);
    ASSERT_EQ(tool.status, 0) << c.key << ": " << tool.err;
    const std::vector<std::string> lines = splitLines(tool.out);
    ASSERT_GE(lines.size(), 2u) << tool.out;
    EXPECT_EQ(lines[0],
              c.key + ",generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max");
    EXPECT_EQ(lines[1].rfind(c.firstRow, 0), 0u) << lines[1];
  }
}

TEST(TavrinSimModel, APlotSpansTheGenerationsRunAndNamesWhatDiffers) {
  Folder folder;
  const Outcome tool = run({"--percent", "50", "--generations", "200", "--fitness", "value,ones",
                            "--replicates", "3", "--plot", folder / "p.svg", "--quiet"});
  ASSERT_EQ(tool.status, 0) << tool.err;
  const std::string svg = readWhole(folder / "p.svg");
  for (const char* text :
       {">200<", ">40<", ">50 %, value<", ">50 %, ones<", ">Condition<", "3 runs per condition"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  EXPECT_EQ(svg.find(">70<"), std::string::npos);
}

TEST(TavrinSimModel, ASweepTooLargeForMemoryIsRefusedBeforeItStarts) {
  Folder folder;
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  const Case cases[] = {
      // Every seed's 100000 generations of a condition: 26 GB at once, and the plot's
      // curves of 100,000 conditions another 120 GB.
      {{"--percent", "0:99", "--generations", "100000", "--seeds", "all", "--mutation", "0:999",
        "--plot", folder / "p.svg"},
       "65536 runs of 100000 generations"},
      // Conditions by the hundred billion are refused before they are made.
      {{"--percent", "0:99", "--mutation", "-32768:32767", "--sexual", "-32768:32767"},
       "429496729600 conditions"},
  };
  for (const Case& c : cases) {
    const Outcome tool = run(c.args);
    EXPECT_EQ(tool.status, 2) << tool.err;
    EXPECT_EQ(tool.out, "");
    EXPECT_NE(tool.err.find("tavrin-sim: this sweep would need "), std::string::npos) << tool.err;
    EXPECT_NE(tool.err.find(" GB of memory at once ("), std::string::npos) << tool.err;
    EXPECT_NE(tool.err.find(c.mentions), std::string::npos) << tool.err;
    EXPECT_TRUE(folder.names().empty());
  }
  // Long but small: four runs of 100,000 generations of two individuals run to the end.
  const Outcome feasible = run({"--percent", "0", "--population", "2", "--cut", "0", "--genes", "1",
                                "--generations", "100000", "--replicates", "4", "--quiet"});
  ASSERT_EQ(feasible.status, 0) << feasible.err;
  const std::vector<std::string> lines = splitLines(feasible.out);
  ASSERT_EQ(lines.size(), 1 + 100000u);
  EXPECT_EQ(lines.back().rfind("0,99999,4,", 0), 0u) << lines.back();
}

}  // namespace

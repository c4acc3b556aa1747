// Command-line options of tavrin-sim: what to run, parsed and checked against the sweep's
// option table before anything runs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sweep/condition.h"
#include "sweep/sweep.h"

struct SimOptions {
  // The percentages in the order given, no repeats, and the model's settings given.
  sweep::Grid grid;
  // The seeds of every condition, in the order given; empty when none was asked for, and
  // the tool then picks one from the clock as Tavrin does.
  std::vector<uint16_t> seeds;
  std::string runsPath, plotPath, plotEndPath, reachPath, packagePath;  // empty: not asked for
  // The design whose rows are the conditions, when one is given: grid then holds no
  // percentages and at most one value of each setting, which every row shares.
  std::string designPath;
  std::optional<double> reach;
  std::optional<sweep::Shard> shard;  // a part of the sweep alone, into the package
  unsigned threads = 0;               // 0: one per core
  bool quiet = false;
};

struct ParsedArguments {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Error;
  SimOptions options;
  std::string error;  // one line naming the problem, when action is Error
};

// tavrin-sim merge DIR... [options]: the package folders to pool, or a sweep's shards, and
// where the sweep's results go, as a sweep's; or --missing, to list the shards still to run.
struct MergeOptions {
  std::vector<std::string> folders;
  bool missing = false;
  std::string runsPath, plotPath, plotEndPath, reachPath, packagePath;  // empty: not asked for
  std::optional<double> reach;                                          // empty: the packages' own
  unsigned threads = 0;
  bool quiet = false;
};

struct ParsedMerge {
  ParsedArguments::Action action = ParsedArguments::Action::Error;
  MergeOptions options;
  std::string error;
};

// The arguments after "merge": folders, and the options the table lets merge take.
ParsedMerge parseMergeArguments(std::span<const char* const> args);

// The conditions the grid makes, without making them; the largest count a size_t holds
// when there would be more.
std::size_t conditionCount(const sweep::Grid& grid);

// args without the program name. Options take their value as the next argument or after '='.
ParsedArguments parseArguments(std::span<const char* const> args);

// The --help text.
const std::string& usageText();

// Why a shard cannot run without the sweep's seeds, which a design may also give in its
// seeds column.
std::string shardNeedsSeeds(bool design);

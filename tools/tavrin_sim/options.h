// Command-line options of tavrin-sim: what to run, parsed and checked before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep.h"

struct SimOptions {
  std::vector<int16_t> percents;  // in the order given, no repeats
  // The seeds of every percentage, in the order given; empty when none was asked for,
  // and the tool then picks one from the clock as Tavrin does.
  std::vector<uint16_t> seeds;
  sweep::Overrides overrides;
  std::string runsPath, plotPath, reachPath;  // empty: not asked for
  std::optional<double> reach;
  unsigned threads = 0;  // 0: one per core
  bool quiet = false;
};

struct ParsedArguments {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Error;
  SimOptions options;
  std::string error;  // one line naming the problem, when action is Error
};

// args without the program name. Options take their value as the next argument or after '='.
ParsedArguments parseArguments(std::span<const char* const> args);

// The --help text.
const char* usageText();

// Text from the command line made safe to print in a message: quoted, with bytes that are
// not printable (control characters, escape sequences, malformed UTF-8) shown as \xNN.
std::string quoted(std::string_view text);

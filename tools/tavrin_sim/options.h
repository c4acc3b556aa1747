// Command-line options of tavrin-sim: what to run, parsed and checked before anything runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct SimOptions {
  int16_t percent = 0;
  bool seedGiven = false;
  uint16_t seed = 0;
  // Derived from percent unless given: cut 3 + percent / 5, no mutation, percent sexual.
  int16_t cut = 0;
  int16_t mutation = 0;
  int16_t sexual = 0;
};

struct ParsedArguments {
  enum class Action { Run, Help, Error };
  Action action = Action::Error;
  SimOptions options;
  std::string error;  // one line naming the problem, when action is Error
};

// args without the program name. Options take their value as the next argument or after '='.
ParsedArguments parseArguments(std::span<const char* const> args);

// The --help text.
const char* usageText();

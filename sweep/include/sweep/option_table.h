// The sweep's options, declared once: name, kind of value, range, what holds without it and
// its help. tavrin-sim's parser checks values and writes --help from this table; the man
// page and the experiment panel's limits are held to it by tests, and the table is written
// out as JSON for the page and other front ends to read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sweep/condition.h"

namespace sweep {

enum class ValueKind {
  Flag,      // no value
  Whole,     // a whole number within [low, high]
  List,      // a LIST of whole numbers within [low, high], none twice
  Fraction,  // a decimal number within [low, high]
  File,      // a file name, not empty
  Words,     // a LIST of the option's words, none twice; each stands for its index
  Part,      // K/N: part K of N, N within [low, high] and K from 0 to N-1
};

struct OptionRule {
  std::string_view name;     // "--percent"
  std::string_view metavar;  // what --help calls the value ("LIST"); empty for a flag
  ValueKind kind;
  long long low = 0, high = 0;
  // What holds when the option is not given; for one that must be given, "required: "
  // and what it gives.
  std::string_view fallback;
  // The --help text beside the name, lines split by '\n'; {low} and {high} stand for the
  // range.
  std::string_view help;
  // The model's setting the option gives values of, for the model's settings.
  std::optional<ModelSetting> setting = {};
  std::string_view alias = {};      // another name ("-h")
  std::string_view allValues = {};  // a word that stands for the whole range ("all")
  // A fraction's value in a message: "a mean fitness from {low} to {high} (such as 0.9)".
  std::string_view wants = {};
  // The endings a file's name may have, case aside; any when empty.
  std::span<const std::string_view> endings = {};
  // The words a Words option takes, in the order of their indices.
  std::span<const std::string_view> words = {};
};

enum OptionIndex {
  kPercent,
  kSeed,
  kSeeds,
  kReplicates,
  kCut,
  kMutation,
  kSexual,
  kPopulation,
  kGenes,
  kGenerationsOption,  // kGenerations is the program's count of them
  kFitness,
  kCrossover,
  kDesign,
  kRuns,
  kPlot,
  kPlotEnd,
  kReach,
  kReachOut,
  kPackage,
  kShard,
  kThreads,
  kQuiet,
  kVersion,
  kHelp,
  kOptionCount
};

// In the order of --help; values are checked in this order too.
std::span<const OptionRule, kOptionCount> optionTable();
const OptionRule& option(OptionIndex index);

// A value checked against its option's kind and range; nullopt with a one-line message in
// error otherwise.
std::optional<long long> parseWhole(const OptionRule& rule, std::string_view text,
                                    std::string& error);
// "50", "0,10,50", "0:99", "0:99:5" and any mix of them joined by commas, in the order
// given; or the option's word for all of its range.
std::optional<std::vector<long long>> parseList(const OptionRule& rule, std::string_view text,
                                                std::string& error);
// "value", "value,ones": the indices of the option's words, in the order given.
std::optional<std::vector<long long>> parseWords(const OptionRule& rule, std::string_view text,
                                                 std::string& error);
std::optional<double> parseFraction(const OptionRule& rule, std::string_view text,
                                    std::string& error);
// "K/N": {K, N}, N within [low, high] and K below it.
std::optional<std::pair<long long, long long>> parsePart(const OptionRule& rule,
                                                         std::string_view text, std::string& error);
// A file name: not empty, with one of the option's endings if it has any.
std::optional<std::string> parseFile(const OptionRule& rule, std::string_view text,
                                     std::string& error);

// The narrower range the class page offers where a class needs less than the tool takes:
// chances in percent from 0 to 100 for mutation and the sexual share (the tool takes any
// short and clamps). The whole range for the other options.
struct Range {
  long long low, high;
  bool operator==(const Range&) const = default;
};
Range classRange(OptionIndex index);

// Whether "tavrin-sim merge" takes the option: where the pooled sweep's results go, its
// reach threshold, the threads and the progress bar.
bool pools(OptionIndex index);
// Their names as --help lists them: "--runs, --plot, ... and --quiet".
std::string poolingOptionNames();

// The option lines of --help, from the table.
std::string optionHelp();

// The table as JSON: one object per option with name, kind, low and high (or the words it
// takes, as values), class_low and class_high where the class page offers less, default
// and help.
std::string optionTableJson();

// Text from outside (the command line, a file name) made safe to print in a message:
// quoted, with bytes that are not printable (control characters, escape sequences,
// malformed UTF-8) shown as \xNN.
std::string quoted(std::string_view text);

}  // namespace sweep

// Parsing tavrin-sim's arguments: each value checked by its row of the option table, in the
// table's order, then the rules between options.
#include "options.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "sweep/option_table.h"

namespace {

using sweep::OptionRule;
using sweep::quoted;
using sweep::ValueKind;

// A std::string rather than the table's string_view, so that messages can be built with +.
std::string name(sweep::OptionIndex i) { return std::string(sweep::option(i).name); }

// The values given, each in the form its kind takes.
struct Values {
  // Views into the arguments, not copies: set by readOptions before any check, so the strings of
  // args must outlive this struct. A flag is stored as an empty text, which still counts as given.
  std::array<std::optional<std::string_view>, sweep::kOptionCount> texts;
  // Here and in the arrays below, a slot is filled by checkValue when the row's kind matches and
  // its text parses; otherwise it stays empty. Code that reads one must allow for that.
  std::array<std::optional<long long>, sweep::kOptionCount> wholes;
  std::array<std::optional<std::vector<long long>>, sweep::kOptionCount> lists;
  std::array<std::optional<double>, sweep::kOptionCount> fractions;
  std::array<std::optional<std::string>, sweep::kOptionCount> files;
  std::array<std::optional<std::pair<long long, long long>>, sweep::kOptionCount> parts;

  // Looks at the text, not the parsed value, so a rule may ask about a row whose turn in the table
  // has not come yet.
  bool given(sweep::OptionIndex i) const { return texts[i].has_value(); }
};

// Parses the text of row i into the array its kind uses. The caller must have seen that texts[i]
// is set, since it is dereferenced at once. The parser supplies the error text.
bool checkValue(const OptionRule& rule, std::size_t i, Values& v, std::string& error) {
  const std::string_view text = *v.texts[i];
  switch (rule.kind) {
    case ValueKind::Flag: return true;
    // The assignment yields the optional itself, so bool() asks whether parsing succeeded, not
    // whether the value is nonzero: a parsed 0 passes.
    case ValueKind::Whole: return bool(v.wholes[i] = sweep::parseWhole(rule, text, error));
    case ValueKind::List: return bool(v.lists[i] = sweep::parseList(rule, text, error));
    case ValueKind::Fraction: return bool(v.fractions[i] = sweep::parseFraction(rule, text, error));
    case ValueKind::File: return bool(v.files[i] = sweep::parseFile(rule, text, error));
    // Words end up as numbers in the same array as lists, so later code treats both kinds alike.
    case ValueKind::Words: return bool(v.lists[i] = sweep::parseWords(rule, text, error));
    case ValueKind::Part: return bool(v.parts[i] = sweep::parsePart(rule, text, error));
  }
  // Reached only by a kind that has no case above; a new ValueKind needs its own case, or its
  // options would be refused with no message set.
  return false;
}

// The rules between options, each checked at its place in the table's order.
bool seedsStandAlone(const Values& v, std::string& error) {
  // Asks given() alone, because it runs before the value of kSeeds is checked: a forbidden
  // combination is reported ahead of a malformed list.
  if (!v.given(sweep::kSeeds) || !(v.given(sweep::kSeed) || v.given(sweep::kReplicates)))
    return true;
  // When both of the others are present, the message names kSeed.
  error = name(v.given(sweep::kSeed) ? sweep::kSeed : sweep::kReplicates) +
          " cannot be combined with " + name(sweep::kSeeds);
  return false;
}

// Keeps the run of consecutive seeds within the range of the kSeed row. It reads the parsed kSeed
// value, so that row must come before kReplicates in the table; otherwise the first seed would be
// taken as 0.
bool replicatesFit(const Values& v, std::string& error) {
  if (!v.wholes[sweep::kReplicates]) return true;
  const long long first = v.wholes[sweep::kSeed].value_or(0);
  const long long count = *v.wholes[sweep::kReplicates];
  const long long lastSeed = sweep::option(sweep::kSeed).high;
  // The last seed is first + count - 1: 3 replicates from seed 5 use 5, 6 and 7, so 7 is what must
  // not exceed the limit.
  if (first + count - 1 <= lastSeed) return true;
  error = name(sweep::kReplicates) + " " + std::to_string(count) + " from seed " +
          std::to_string(first) + " would go past seed " + std::to_string(lastSeed);
  return false;
}

// Compares each pair once, as strings. Only files already parsed are seen, so the rows to be
// compared must not come after kPackage, where both parsers call this.
bool filesDistinct(const Values& v, std::string& error) {
  for (std::size_t i = 0; i < sweep::kOptionCount; ++i)
    for (std::size_t j = i + 1; j < sweep::kOptionCount; ++j)
      if (v.files[i] && v.files[j] && *v.files[i] == *v.files[j]) {
        error = "two outputs name the same file " + quoted(*v.files[i]);
        return false;
      }
  return true;
}

// Called for a sweep but not for a merge, where the pooled packages can bring a threshold of their
// own.
bool reachOutHasReach(const Values& v, std::string& error) {
  if (!v.given(sweep::kReachOut) || v.given(sweep::kReach)) return true;
  error = name(sweep::kReachOut) + " needs " + name(sweep::kReach) + ", the fitness to reach";
  return false;
}

// A shard writes its runs into its package and nothing else: the sweep's files come from
// merging the shards.
bool shardWritesOnlyItsPackage(const Values& v, std::string& error) {
  if (!v.given(sweep::kShard)) return true;
  if (!v.given(sweep::kPackage)) {
    error = name(sweep::kShard) + " needs " + name(sweep::kPackage) + ", the folder it writes";
    return false;
  }
  // A design's seeds may be a column of its table, which is read later.
  if (!v.given(sweep::kSeed) && !v.given(sweep::kSeeds) && !v.given(sweep::kReplicates) &&
      !v.given(sweep::kDesign)) {
    // False picks the wording without a design: the test above lets a design through, as its seeds
    // column is not known yet.
    error = shardNeedsSeeds(false);
    return false;
  }
  // The first of these that was given is the one named, in this order and not the table's.
  for (const sweep::OptionIndex other :
       {sweep::kRuns, sweep::kPlot, sweep::kPlotEnd, sweep::kReachOut})
    if (v.given(other)) {
      error = name(sweep::kShard) + " writes only its package; give " + name(other) +
              " to 'tavrin-sim merge', which makes the sweep's files from the shards";
      return false;
    }
  return true;
}

// The condition most likely to leave no parent, the largest cut with the smallest population,
// stands for them all: checked without making the grid's conditions.
bool everyCutLeavesAParent(const sweep::Grid& grid, std::string& error) {
  // An axis without values stands for an option that was not given, so an empty vector here means
  // the default applies.
  std::vector<int32_t> cuts, populations;
  for (const sweep::Grid::Axis& axis : grid.axes) {
    if (axis.setting == sweep::ModelSetting::Cut) cuts = axis.values;
    if (axis.setting == sweep::ModelSetting::Population) populations = axis.values;
  }
  // Needs at least one percentage. parseArguments calls this only without a design, when the
  // percent option is required.
  sweep::Condition worst = sweep::plotCondition(grid.percents.front());
  if (!populations.empty())
    worst.model.population = *std::min_element(populations.begin(), populations.end());
  if (!cuts.empty()) {
    worst.model.cut = *std::max_element(cuts.begin(), cuts.end());
    worst.cutGiven = true;
  } else {
    // With no cut given, the percentage decides, so the largest one is the case to test: for
    // 0,10,50 the condition is built from 50. The smallest population found above is carried over;
    // inside the lambda, worst still holds the earlier condition.
    worst = [&] {
      sweep::Condition c =
          sweep::plotCondition(*std::max_element(grid.percents.begin(), grid.percents.end()));
      c.model.population = worst.model.population;
      return c;
    }();
  }
  // whyNot gives the reason a condition cannot run, and an empty reason means it can, so error
  // doubles as the result.
  error = sweep::whyNot(worst);
  return error.empty();
}

// Reads the options of args into v, each once, and the other words into words (refused when
// words is null); an option accepts() refuses is unknown here. False when args ask for
// --help or --version (result's action says which) or name a problem (result's error).
bool readOptions(std::span<const char* const> args, bool (*accepts)(std::size_t),
                 std::vector<std::string>* words, Values& v, ParsedArguments& result) {
  // Positions in this table are the same numbers as OptionIndex, which is why k can be compared
  // with the constants and used to index Values.
  const auto table = sweep::optionTable();
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string_view arg = args[a];
    // Arguments are read left to right and the first outcome wins: help after an unknown option is
    // not reached, while help before one is shown.
    if (arg == "--help" || arg == sweep::option(sweep::kHelp).alias) {
      result.action = ParsedArguments::Action::Help;
      return false;
    }
    if (arg == "--version") {
      result.action = ParsedArguments::Action::Version;
      return false;
    }
    // With words null, a bare word falls through to the table search and is refused there as an
    // unexpected argument.
    if (words && !arg.starts_with("-")) {
      words->emplace_back(arg);
      continue;
    }
    std::string_view optionName = arg;
    std::optional<std::string_view> inlineValue;
    // Split at the first '=', so --percent=50 gives the value 50 and a file name may itself
    // contain '='. Arguments with a single dash are not split.
    if (const std::size_t eq = arg.find('=');
        arg.starts_with("--") && eq != std::string_view::npos) {
      optionName = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    std::size_t k = 0;
    while (k < table.size() && table[k].name != optionName) ++k;
    // Help and version in their plain form returned above, so one arriving here carries a value
    // and is refused. accepts() comes last so that it is never called with an index past the
    // table.
    if (k == table.size() || k == sweep::kVersion || k == sweep::kHelp || !accepts(k)) {
      result.error = arg.starts_with("-")
                         ? "unknown option " + quoted(arg) + (k < table.size() ? " here" : "")
                         : "unexpected argument " + quoted(arg);
      return false;
    }
    // Catches a repeat in either form, such as --percent 50 followed by --percent=50.
    if (v.texts[k]) {
      result.error = std::string(table[k].name) + " is given twice; give it once";
      return false;
    }
    if (table[k].kind == ValueKind::Flag) {
      if (inlineValue) {
        result.error = std::string(table[k].name) + " takes no value";
        return false;
      }
      // Empty but set, which is all given() looks at.
      v.texts[k] = "";
      continue;
    }
    if (inlineValue) {
      v.texts[k] = *inlineValue;
    } else if (a + 1 < args.size()) {
      // Takes the next argument whatever it looks like, even with a leading dash, and steps past
      // it so that it is not read as an option.
      v.texts[k] = args[++a];
    } else {
      result.error = std::string(table[k].name) + " needs a value";
      return false;
    }
  }
  return true;
}

}  // namespace

// The product of the number of percentages and the length of each axis, an empty axis counting as
// one: 3 percentages with axes of 2, 0 and 4 values make 3 * 2 * 1 * 4 = 24. No percentages give
// 0. A product too large for size_t is reported as the largest size_t instead of wrapping.
std::size_t conditionCount(const sweep::Grid& grid) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  std::size_t count = grid.percents.size();
  for (const sweep::Grid::Axis& axis : grid.axes) {
    const std::size_t n = std::max<std::size_t>(1, axis.values.size());
    // Tests count * n > kMost by division, so the test cannot overflow; the check for 0 avoids
    // dividing by it. Returning early is exact enough, as the remaining factors are at least 1.
    if (count != 0 && n > kMost / count) return kMost;
    count *= n;
  }
  return count;
}

// Collects the texts, checks them, then converts them into SimOptions. The action becomes Run only
// at the very end; an earlier return leaves either help or version as the action, or a message in
// error, so callers must look at error before using the options.
ParsedArguments parseArguments(std::span<const char* const> args) {
  ParsedArguments result;
  const auto table = sweep::optionTable();
  Values v;
  if (!readOptions(
          args, [](std::size_t) { return true; }, nullptr, v, result))
    return result;

  std::string& error = result.error;
  const bool design = v.given(sweep::kDesign);
  if (design && v.given(sweep::kPercent)) {
    error = name(sweep::kPercent) + " cannot be combined with " + name(sweep::kDesign) +
            ", whose percent column gives the percentages";
    return result;
  }
  // A pass of its own before any value is checked, so a missing required option is reported ahead
  // of a malformed one. The fallback text is both the marker and the end of the message, so
  // rewording it in the table can change what is required.
  for (std::size_t k = 0; k < table.size(); ++k)
    if (table[k].fallback.starts_with("required") && !v.texts[k] &&
        !(design && k == sweep::kPercent)) {
      error = std::string(table[k].name) + " is " + std::string(table[k].fallback);
      return result;
    }
  // The position of each rule matters: one that reads parsed values must run after the rows it
  // reads, and the first problem in table order is the one reported.
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (k == sweep::kSeeds && !seedsStandAlone(v, error)) return result;
    if (v.texts[k] && !checkValue(table[k], k, v, error)) return result;
    if (k == sweep::kReplicates && !replicatesFit(v, error)) return result;
    if (k == sweep::kPackage && !(filesDistinct(v, error) && reachOutHasReach(v, error)))
      return result;
    if (k == sweep::kShard && !shardWritesOnlyItsPackage(v, error)) return result;
  }

  SimOptions& o = result.options;
  // Absent with a design, which leaves percents empty. The narrowing casts here and below rely on
  // each value having passed its row's check.
  if (v.lists[sweep::kPercent])
    for (const long long p : *v.lists[sweep::kPercent]) o.grid.percents.push_back(int16_t(p));
  // Every other row that sets a model setting is an axis of the grid.
  for (std::size_t k = 0; k < table.size(); ++k) {
    // The axis is added even when the option was not given; its empty values then mean one
    // condition at the default.
    if (!table[k].setting) continue;
    sweep::Grid::Axis axis{*table[k].setting, {}};
    if (v.wholes[k]) axis.values.push_back(int32_t(*v.wholes[k]));
    if (v.lists[k])
      for (const long long value : *v.lists[k]) axis.values.push_back(int32_t(value));
    o.grid.axes.push_back(std::move(axis));
  }
  // A design also skips the check of the grid's cuts, which would need a percentage that the grid
  // does not have.
  if (design) {
    // The rows' values are checked as the design is read; beside it, one value each.
    for (std::size_t k = 0; k < table.size(); ++k)
      if (table[k].setting && v.lists[k] && v.lists[k]->size() > 1) {
        error = std::string(table[k].name) + " takes one value beside " + name(sweep::kDesign) +
                ", whose rows list the conditions";
        return result;
      }
    o.designPath = *v.files[sweep::kDesign];
  } else if (!everyCutLeavesAParent(o.grid, error)) {
    return result;
  }
  // At most one source applies, as the rules above refuse kSeeds beside the other two. If none was
  // given, seeds stays empty for the caller to deal with.
  if (v.lists[sweep::kSeeds]) {
    for (const long long s : *v.lists[sweep::kSeeds]) o.seeds.push_back(uint16_t(s));
  } else if (v.wholes[sweep::kReplicates]) {
    const long long first = v.wholes[sweep::kSeed].value_or(0);
    // Seed 5 with 3 replicates gives 5, 6, 7; without a seed, 0, 1, 2. The counter is a long long
    // because a uint16_t could wrap at the top of its range and never reach the end.
    for (long long s = first; s < first + *v.wholes[sweep::kReplicates]; ++s)
      o.seeds.push_back(uint16_t(s));
  } else if (v.wholes[sweep::kSeed]) {
    o.seeds.push_back(uint16_t(*v.wholes[sweep::kSeed]));
  }
  // Options not given leave the defaults of SimOptions untouched, here and for the threads below.
  if (v.files[sweep::kRuns]) o.runsPath = *v.files[sweep::kRuns];
  if (v.files[sweep::kPlot]) o.plotPath = *v.files[sweep::kPlot];
  if (v.files[sweep::kPlotEnd]) o.plotEndPath = *v.files[sweep::kPlotEnd];
  if (v.files[sweep::kPackage]) o.packagePath = *v.files[sweep::kPackage];
  if (v.files[sweep::kReachOut]) o.reachPath = *v.files[sweep::kReachOut];
  o.reach = v.fractions[sweep::kReach];
  if (const auto& part = v.parts[sweep::kShard])
    o.shard = sweep::Shard{uint32_t(part->first), uint32_t(part->second)};
  if (v.wholes[sweep::kThreads]) o.threads = unsigned(*v.wholes[sweep::kThreads]);
  o.quiet = v.given(sweep::kQuiet);
  result.action = ParsedArguments::Action::Run;
  return result;
}

// Shares readOptions and checkValue with the sweep, but accepts only the rows that pools() allows
// and collects bare words as package folders. As there, Run is set only once everything has
// passed.
ParsedMerge parseMergeArguments(std::span<const char* const> args) {
  ParsedMerge merge;
  ParsedArguments result;
  const auto table = sweep::optionTable();
  Values v;
  std::vector<std::string> folders;
  // --missing asks merge alone for a list, not for a sweep's outputs: no row of the table.
  std::vector<const char*> rest;
  bool missing = false;
  // Taken out before readOptions sees the arguments, since it would refuse a name the table lacks.
  // Only the exact word matches: --missing with '=' and a value stays in rest and is refused as
  // unknown.
  for (const char* arg : args) {
    if (std::string_view(arg) != "--missing") {
      rest.push_back(arg);
    } else if (missing) {
      merge.error = "--missing is given twice; give it once";
      return merge;
    } else {
      missing = true;
    }
  }
  const bool read = readOptions(
      rest, [](std::size_t k) { return sweep::pools(sweep::OptionIndex(k)); }, &folders, v, result);
  // readOptions reports through a ParsedArguments, so its action and error are copied over before
  // the early return, or help and messages would be lost.
  merge.action = result.action;
  merge.error = result.error;
  if (!read) return merge;
  std::string& error = merge.error;
  if (folders.empty()) {
    error = "merge needs the folders of the packages to pool";
    return merge;
  }
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (v.texts[k] && !checkValue(table[k], k, v, error)) return merge;
    if (k == sweep::kPackage && !filesDistinct(v, error)) return merge;
  }
  // Runs after the value checks, so a malformed value is reported first. Quiet is the one table
  // option allowed beside --missing.
  if (missing)
    for (std::size_t k = 0; k < table.size(); ++k)
      if (v.given(sweep::OptionIndex(k)) && k != sweep::kQuiet) {
        error = "--missing only lists the shards still to run; it takes no " +
                name(sweep::OptionIndex(k));
        return merge;
      }
  MergeOptions& o = merge.options;
  o.folders = std::move(folders);
  o.missing = missing;
  if (v.files[sweep::kRuns]) o.runsPath = *v.files[sweep::kRuns];
  if (v.files[sweep::kPlot]) o.plotPath = *v.files[sweep::kPlot];
  if (v.files[sweep::kPlotEnd]) o.plotEndPath = *v.files[sweep::kPlotEnd];
  if (v.files[sweep::kPackage]) o.packagePath = *v.files[sweep::kPackage];
  if (v.files[sweep::kReachOut]) o.reachPath = *v.files[sweep::kReachOut];
  o.reach = v.fractions[sweep::kReach];
  if (v.wholes[sweep::kThreads]) o.threads = unsigned(*v.wholes[sweep::kThreads]);
  o.quiet = v.given(sweep::kQuiet);
  merge.action = ParsedArguments::Action::Run;
  return merge;
}

// With design false the choices read "A, B or C"; with true the design's seeds column is added as
// a fourth. Option names come from the table, so the message follows a renaming there.
std::string shardNeedsSeeds(bool design) {
  const std::string last = design
                               ? ", " + name(sweep::kReplicates) + " or the design's seeds column"
                               : " or " + name(sweep::kReplicates);
  return name(sweep::kShard) + " needs the sweep's seeds (" + name(sweep::kSeeds) + ", " +
         name(sweep::kSeed) + last + "): each shard would take another from the clock";
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The option list and the names merge takes are generated from the table, while the prose around
// them must be kept in step by hand.
const std::string& usageText() {
  static const std::string text =
      "Usage: tavrin-sim --percent LIST [options]\n"
      "\n"
      "Runs selection experiments: 100 organisms of 24 genes bred for 70 generations,\n"
      "unless --population, --genes and --generations say otherwise.\n"
      "--percent is required. One experiment prints the mean fitness of every generation\n"
      "as CSV (generation,mean_fitness). More than one (a sweep over percentages and seeds)\n"
      "prints a summary, one row per percentage and generation:\n"
      "  percent,generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max\n"
      "A sweep runs every combination of the values listed; each option given more than one\n"
      "value adds its column after percent, in the order of the options below.\n"
      "sd divides by runs - 1; ci95 is the 95 % interval of the mean from Student's t;\n"
      "sd and ci95 are empty when a percentage has a single run. Percentiles interpolate\n"
      "between the nearest ranks: with the n values sorted, the p-th lies at 0-based rank\n"
      "(n - 1) p, taken linearly between its neighbours (R's type 7, numpy's default).\n"
      "\n"
      "A LIST is a number, a range FIRST:LAST or FIRST:LAST:STEP (both ends included), or\n"
      "several of these joined by commas: 50, 0,10,50, 0:99, 0:99:5. No value may repeat.\n"
      "\n" +
      sweep::optionHelp() +
      "\n"
      "\n"
      "Usage: tavrin-sim merge DIR... [options]\n"
      "       tavrin-sim merge --missing DIR...\n"
      "\n"
      "Pools packages that --package wrote from disjoint blocks of seeds of one sweep (the same\n"
      "options and version) into the bytes one sweep over the union of their seeds writes,\n"
      "its seeds in ascending order; packages that differ, or share a seed, are refused.\n"
      "Given the packages of a sweep's shards (--shard K/N --package DIR), every one of its N\n"
      "once, it makes the bytes of that sweep; a shard missing, given twice or of another\n"
      "sweep is refused.\n"
      "It takes " +
      sweep::poolingOptionNames() +
      ";\n"
      "--reach gives the pooled sweep another threshold than the packages' own.\n"
      "--missing lists the shards of the sweep still to run, one K/N a line (nothing when\n"
      "none is missing), so that a failed task of a job array can be run again alone.\n"
      "\n"
      "A value may also follow the option after '=' (--percent=50). Each option may be given\n"
      "once. Files are written whole or not at all: an interrupted run leaves none behind.\n"
      "Bad arguments: one line on stderr, exit status 2, before anything runs. A failure to\n"
      "write: exit status 1.\n";
  return text;
}

// tavrin-sim: its argument checking, and the real executable's output and exit status for
// single experiments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "sim/experiment.h"
#include "sim/random.h"
#include "sweep/condition.h"
#include "sweep/option_table.h"
#include "sweep/package.h"
#include "tool_process.h"

namespace {

using Action = ParsedArguments::Action;

// Two layers of tests share this code. The in-process ones hand literal arguments to
// parseArguments and inspect the action, options or error it returns, going on to conditionsOf,
// and for recorded commands commandOf, where the expanded sweep matters. The others start the
// executable through tool_process::run and check exit status, stdout and stderr. Where a run's
// numbers matter, the expected series is computed in this process by SeedRandom followed by
// RunExperiment, in that order, with the settings the command line should lead to.
ParsedArguments parse(std::vector<const char*> args) { return parseArguments(args); }

// Copies element by element into ints, keeping the order, so lists of another integer type can be
// compared directly with the int lists in the case tables.
std::vector<int> asInts(const auto& values) { return {values.begin(), values.end()}; }

// The one value the command line gave a setting, if it gave one.
std::optional<int> given(const SimOptions& o, sweep::ModelSetting setting) {
  // An axis that is present but holds no values counts as not given, the same as no axis at all.
  for (const sweep::Grid::Axis& axis : o.grid.axes)
    if (axis.setting == setting && !axis.values.empty()) {
      // This is an EXPECT because gtest's ASSERT macros return without a value, which a function
      // returning an optional can't do. With several values the test is marked failed and the
      // first one is still returned.
      EXPECT_EQ(axis.values.size(), 1u);
      return axis.values.front();
    }
  return std::nullopt;
}

// Both ends are inclusive, but last appears only when a step lands on it: range(0, 7, 3) gives 0,
// 3, 6. The step must be positive or the loop does not end properly; first above last gives an
// empty list.
std::vector<int> range(int first, int last, int step = 1) {
  std::vector<int> out;
  for (int v = first; v <= last; v += step) out.push_back(v);
  return out;
}

// Each row states the full expansion of the lists. An empty seeds list means that no seed was
// chosen on the command line, and an empty optional means that the setting was not given.
TEST(TavrinSimOptions, ListsRangesAndWhatIsNotGiven) {
  struct Case {
    std::vector<const char*> args;
    std::vector<int> percents, seeds;
    std::optional<int> cut = {}, mutation = {}, sexual = {};
  };
  // Ranges include their end only if a step reaches it, so 0:99:5 stops at 95, as 100 would be
  // past 99. Replicates count upward from the seed, or from 0 without one: 3 from 65533 gives
  // 65533, 65534 and 65535, which just fits.
  const Case cases[] = {
      {{"--percent", "50"}, {50}, {}},
      {{"--percent", "99", "--seed", "65535"}, {99}, {65535}},
      {{"--percent=4", "--seed=0"}, {4}, {0}},
      {{"--percent", "0,10,50"}, {0, 10, 50}, {}},
      {{"--percent", "0:99"}, range(0, 99), {}},
      {{"--percent", "0:99:5"}, range(0, 95, 5), {}},
      {{"--percent", "0:7:3,50"}, {0, 3, 6, 50}, {}},
      {{"--percent", "60,5"}, {60, 5}, {}},  // kept in the order given
      {{"--percent", "5", "--seeds", "7,8,9"}, {5}, {7, 8, 9}},
      {{"--percent", "5", "--seeds", "0:999"}, {5}, range(0, 999)},
      {{"--percent", "5", "--seeds", "all"}, {5}, range(0, 65535)},
      {{"--percent", "5", "--replicates", "3"}, {5}, {0, 1, 2}},
      {{"--percent", "5", "--replicates", "3", "--seed", "65533"}, {5}, {65533, 65534, 65535}},
      {{"--percent", "50", "--cut", "0", "--mutation", "-32768", "--sexual", "32767"},
       {50},
       {},
       0,
       -32768,
       32767},
      {{"--percent", "1", "--cut", "99", "--mutation", "100", "--sexual", "-5"},
       {1},
       {},
       99,
       100,
       -5},
  };
  for (const Case& c : cases) {
    const ParsedArguments parsed = parse(c.args);
    // The label is the second argument, so a new row needs at least two. ASSERT ends the whole
    // test here, since comparing the options of a refused command line would only add noise.
    ASSERT_EQ(parsed.action, Action::Run) << c.args[1] << ": " << parsed.error;
    const SimOptions& o = parsed.options;
    EXPECT_EQ(asInts(o.grid.percents), c.percents) << c.args[1];
    EXPECT_EQ(asInts(o.seeds), c.seeds) << c.args[1];
    // The comparison is between optionals, so a cut of 0 that was given differs from no cut at
    // all. Rows that leave a setting out therefore also check that parsing invented no value for
    // it.
    EXPECT_EQ(given(o, sweep::ModelSetting::Cut), c.cut);
    EXPECT_EQ(given(o, sweep::ModelSetting::Mutation), c.mutation);
    EXPECT_EQ(given(o, sweep::ModelSetting::Sexual), c.sexual);
  }
  // The settings of every run follow the percentage, unless given.
  const auto conditions = [](std::vector<const char*> args) {
    // Parses and then expands the grid, since the derived settings can be seen only in the
    // conditions and not in the options.
    const ParsedArguments parsed = parse(std::move(args));
    EXPECT_EQ(parsed.action, Action::Run) << parsed.error;
    return sweep::conditionsOf(parsed.options.grid);
  };
  const auto plot = conditions({"--percent", "54"});
  ASSERT_EQ(plot.size(), 1u);
  EXPECT_EQ(plot[0].percent, 54);
  // The cut is derived from the percentage: 13 at 54 here and 22 at 99 below, while the rejection
  // table expects 3 at 0 and 13 at 50. The sexual setting takes the percentage itself, and
  // mutation starts at 0.
  EXPECT_EQ(plot[0].model.cut, 13);
  EXPECT_EQ(plot[0].model.mutation, 0);
  EXPECT_EQ(plot[0].model.sexual, 54);
  const auto set =
      conditions({"--percent", "54,3", "--cut", "7", "--mutation", "2", "--sexual", "100"});
  // Two percentages times one value for each of three settings makes two conditions, both carrying
  // the given values in place of the derived ones.
  ASSERT_EQ(set.size(), 2u);
  for (const sweep::Condition& c : set) {
    EXPECT_EQ(c.model.cut, 7);
    EXPECT_EQ(c.model.mutation, 2);
    EXPECT_EQ(c.model.sexual, 100);
  }
  // The percentages were given as 54,3, so the second condition must be 3: expansion keeps the
  // given order and does not sort.
  EXPECT_EQ(set[1].percent, 3);
  // Giving one setting must leave the derivation of the others alone: mutation becomes 5, while
  // the cut is still 22 and sexual still 99.
  const auto someSet = conditions({"--percent", "99", "--mutation", "5"});
  ASSERT_EQ(someSet.size(), 1u);
  EXPECT_EQ(someSet[0].model.cut, 22);
  EXPECT_EQ(someSet[0].model.mutation, 5);
  EXPECT_EQ(someSet[0].model.sexual, 99);

  // The upper-case ending in p.SVG is deliberate: the check of the plot's file type must ignore
  // case, and the path must be kept as it was typed.
  const ParsedArguments outputs =
      parse({"--percent", "1", "--runs", "r.csv", "--plot", "p.SVG", "--reach", "0.9",
             "--reach-out", "q.csv", "--threads", "3", "--quiet"});
  ASSERT_EQ(outputs.action, Action::Run) << outputs.error;
  EXPECT_EQ(outputs.options.runsPath, "r.csv");
  EXPECT_EQ(outputs.options.plotPath, "p.SVG");
  EXPECT_EQ(outputs.options.reachPath, "q.csv");
  // Exact equality is intended. The text must convert to the same double as the literal 0.9, which
  // a detour through single precision would change.
  EXPECT_EQ(outputs.options.reach, 0.9);
  EXPECT_EQ(outputs.options.threads, 3u);
  EXPECT_TRUE(outputs.options.quiet);
}

// A row passes when parsing ends in Action::Error and the message contains the given fragment, so
// wording outside the fragment may change freely.
TEST(TavrinSimOptions, RejectsBadInputNamingTheProblem) {
  struct Case {
    std::vector<const char*> args;
    const char* mentions;
  };
  // Many rows sit one step outside a limit. Seed 65530 with 7 replicates would need 65530 to
  // 65536, one too many. The cut is checked against each population in the grid: with 0,99,10 and
  // 50,22 only the pair 99 and 22 fails, because its derived cut of 22 is not below 22, and that
  // one pair refuses the whole command.
  const Case cases[] = {
      {{}, "--percent is required"},
      {{"--cut", "10"}, "--percent is required"},
      {{"--percent"}, "--percent needs a value"},
      {{"--percent", "50", "--seed"}, "--seed needs a value"},
      {{"--percent", "abc"}, "'abc'"},
      {{"--percent", "5x"}, "'5x'"},
      {{"--percent", ""}, "--percent needs a whole number"},
      {{"--percent", "2.5"}, "'2.5'"},
      {{"--percent", "1,,2"}, "'1,,2'"},
      {{"--percent", "1,"}, "'1,'"},
      {{"--percent", "1:2:3:4"}, "'1:2:3:4'"},
      {{"--percent", ":5"}, "':5'"},
      {{"--percent", "9:3"}, "--percent has an empty range: '9:3'"},
      {{"--percent", "0:99:0"}, "step below 1: '0:99:0'"},
      {{"--percent", "0:99:-2"}, "step below 1"},
      {{"--percent", "0,5,0"}, "--percent lists 0 twice"},
      {{"--percent", "0:10,5:20"}, "--percent lists 5 twice"},
      {{"--percent", "100"}, "--percent must lie between 0 and 99"},
      {{"--percent", "0:100"}, "--percent must lie between 0 and 99, not '100'"},
      {{"--percent", "-1"}, "--percent must lie between 0 and 99"},
      {{"--percent", "50", "--seed", "65536"}, "--seed must lie between 0 and 65535"},
      {{"--percent", "50", "--seed", "-1"}, "--seed must lie between 0 and 65535"},
      {{"--percent", "50", "--seeds", "65000:70000"}, "--seeds must lie between 0 and 65535"},
      {{"--percent", "50", "--seeds", "none"}, "'none'"},
      {{"--percent", "50", "--seeds", "1", "--seed", "1"},
       "--seed cannot be combined with --seeds"},
      {{"--percent", "50", "--seeds", "1", "--replicates", "2"},
       "--replicates cannot be combined with --seeds"},
      {{"--percent", "50", "--replicates", "0"}, "--replicates must lie between 1 and 65536"},
      {{"--percent", "50", "--seed", "65530", "--replicates", "7"}, "would go past seed 65535"},
      {{"--percent", "50", "--cut", "32767"}, "--cut must lie between 0 and 32766"},
      {{"--percent", "50", "--cut", "-1"}, "--cut must lie between 0 and 32766"},
      // A cut that leaves no parent names the percentage and the population.
      {{"--percent", "50", "--cut", "100"},
       "--cut 100 leaves no parent in a population of 100 (the cut must lie below it) at "
       "--percent 50"},
      {{"--percent", "50", "--cut", "5,9", "--population", "10,9"},
       "--cut 9 leaves no parent in a population of 9"},
      {{"--percent", "50", "--population", "13"},
       "--percent 50 gives a cut of 13, which leaves no parent in a population of 13"},
      {{"--percent", "0,99,10", "--population", "50,22"},
       "--percent 99 gives a cut of 22, which leaves no parent in a population of 22"},
      {{"--percent", "0", "--population", "3"},
       "--percent 0 gives a cut of 3, which leaves no parent in a population of 3"},
      {{"--percent", "50", "--population", "1"}, "--population must lie between 2 and 32767"},
      {{"--percent", "50", "--population", "32768"}, "--population must lie between 2 and 32767"},
      {{"--percent", "50", "--population", "100,100"}, "--population lists 100 twice"},
      {{"--percent", "50", "--genes", "0"}, "--genes must lie between 1 and 64"},
      {{"--percent", "50", "--genes", "65"}, "--genes must lie between 1 and 64"},
      {{"--percent", "50", "--generations", "0"}, "--generations must lie between 1 and 100000"},
      {{"--percent", "50", "--generations", "100001"},
       "--generations must lie between 1 and 100000"},
      {{"--percent", "50", "--fitness", "bogus"},
       "--fitness needs value or ones, or several joined by commas, not 'bogus'"},
      {{"--percent", "50", "--fitness", "value,"}, "--fitness needs value or ones"},
      {{"--percent", "50", "--fitness", ""}, "--fitness needs value or ones"},
      {{"--percent", "50", "--fitness", "Value"}, "'Value'"},
      {{"--percent", "50", "--fitness", "ones,value,ones"}, "--fitness lists ones twice"},
      {{"--percent", "50", "--crossover", "middle"},
       "--crossover needs half or uniform, or several joined by commas, not 'middle'"},
      {{"--percent", "50", "--crossover", "half,half"}, "--crossover lists half twice"},
      {{"--percent", "50", "--mutation", "1,1"}, "--mutation lists 1 twice"},
      {{"--percent", "50", "--mutation", "32768"}, "--mutation must lie between -32768 and 32767"},
      {{"--percent", "50", "--sexual", "-32769"}, "--sexual must lie between -32768 and 32767"},
      {{"--percent", "50", "--sexual", "99999999999999999999999"}, "--sexual must lie between"},
      {{"--percent", "50", "--threads", "0"}, "--threads must lie between 1 and 1024"},
      {{"--percent", "50", "--reach", "1.5"}, "--reach needs a mean fitness from 0 to 1"},
      {{"--percent", "50", "--reach", "nan"}, "'nan'"},
      {{"--percent", "50", "--reach-out", "x.csv"}, "--reach-out needs --reach"},
      {{"--percent", "50", "--plot", "x.jpg"},
       "--plot needs a file ending in .svg or .png, not 'x.jpg'"},
      {{"--percent", "50", "--runs", ""}, "--runs needs a file name"},
      {{"--percent", "50", "--runs", "a.svg", "--plot", "a.svg"},
       "two outputs name the same file 'a.svg'"},
      {{"--percent", "50", "--quiet=yes"}, "--quiet takes no value"},
      {{"--percent", "10", "--percent", "20"}, "--percent is given twice"},
      {{"--percent", "10", "--seed=1", "--seed", "1"}, "--seed is given twice"},
      {{"--percent", "10", "--quiet", "--quiet"}, "--quiet is given twice"},
      {{"--percent", "50", "--speed", "3"}, "unknown option '--speed'"},
      {{"--percent", "50", "extra"}, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    const ParsedArguments parsed = parse(c.args);
    // The arguments are joined only to label a failure, since many rows share the same first
    // words.
    std::string args;
    for (const char* a : c.args) args += std::string(a) + " ";
    EXPECT_EQ(parsed.action, Action::Error) << args;
    EXPECT_NE(parsed.error.find(c.mentions), std::string::npos)
        << args << ": \"" << parsed.error << "\" does not mention \"" << c.mentions << "\"";
    // The tool reports a refused command line as a single line on stderr, so the message itself
    // must hold no newline, even when it quotes the argument.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << args;
  }
}

TEST(TavrinSimOptions, QuotesUnprintableBytesEscaped) {
  // The literal for the C1 control is written in two pieces because a hex escape takes as many hex
  // digits as follow: joined, the 2 of 2J would become part of \x9b.
  const struct {
    std::string text, shown;
  } cases[] = {
      {"50", "'50'"},
      {"a\nb", "'a\\x0ab'"},
      {"\x1b[31mred", "'\\x1b[31mred'"},
      {"tab\there\x7f", "'tab\\x09here\\x7f'"},
      {"back\\slash", "'back\\\\slash'"},
      {"f\xc3\xbcnf", "'f\xc3\xbcnf'"},  // UTF-8 ü passes
      {"\xc2\x9b"
       "2J",
       "'\\xc2\\x9b2J'"},                     // the C1 control CSI does not
      {"\xff\xc3", "'\\xff\\xc3'"},           // malformed and cut short
      {"\xc0\xaf", "'\\xc0\\xaf'"},           // overlong '/'
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},  // a surrogate
  };
  // A backslash is doubled so that a typed \x0a cannot be mistaken for an escaped newline. Valid
  // UTF-8 letters pass unchanged, while control characters and malformed sequences are shown byte
  // by byte as \x and two hex digits.
  for (const auto& c : cases) EXPECT_EQ(sweep::quoted(c.text), c.shown) << c.shown;
}

TEST(TavrinSimOptions, HelpNamesEveryOptionAndWhatIsRequired) {
  // Help and version must be answered without --percent, which a run requires.
  EXPECT_EQ(parse({"--help"}).action, Action::Help);
  // Help wins even when the rest of the command line would make a valid run.
  EXPECT_EQ(parse({"--percent", "5", "--help"}).action, Action::Help);
  EXPECT_EQ(parse({"--version"}).action, Action::Version);
  const std::string& usage = usageText();
  // The last two entries are not options but phrases that the text must also contain.
  for (const char* option :
       {"--percent", "--seed", "--seeds", "--replicates", "--cut", "--mutation", "--sexual",
        "--runs", "--plot", "--reach", "--reach-out", "--threads", "--quiet", "--version", "--help",
        "--percent is required", "type 7"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // merge's line lists what it takes, from the table.
  EXPECT_NE(usage.find("Usage: tavrin-sim merge DIR... [options]"), std::string::npos);
  // The whole sentence is compared, order included, so changing which options merge takes, or
  // their order in the table, means changing this text too.
  EXPECT_NE(usage.find("It takes --runs, --plot, --plot-end, --reach, --reach-out, --package, "
                       "--threads and --quiet;"),
            std::string::npos)
      << usage;
  // The lambda is called on the spot, so widest is the length in bytes of the longest help line.
  const auto widest = [&] {
    std::size_t longest = 0;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
    return longest;
  }();
  EXPECT_LE(widest, 92u) << "help lines should fit a terminal";
}

using tool_process::run;

// Checks the output in two ways: against a series computed here, and against a few fixed rows.
TEST(TavrinSimTool, PrintsTheSeriesOfTheSeedAsCsv) {
  const tool_process::Outcome outcome = run({"--percent", "50", "--seed", "0"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");  // the seed was given: nothing to tell

  std::istringstream lines(outcome.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "generation,mean_fitness");
  float series[kGenerationCount];
  // Seeding must come directly before the experiment, because RunExperiment draws from the state
  // that SeedRandom sets; a draw in between would shift the series.
  SeedRandom(0);
  // 13, 0 and 50 are the cut, mutation and sexual settings that --percent 50 leads to when none of
  // them is given.
  RunExperiment(series, 13, 0, 50);
  for (int g = 0; g < kGenerationCount; ++g) {
    // ASSERT stops at the first missing row; going on would parse a stale line.
    ASSERT_TRUE(std::getline(lines, line)) << "row " << g << " missing";
    const size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    EXPECT_EQ(std::stoi(line.substr(0, comma)), g);
    // Read back, the printed value is the very same single-precision number.
    EXPECT_EQ(std::strtof(line.c_str() + comma + 1, nullptr), series[g]) << line;
  }
  // After the last generation the output must end, with no summary or blank line.
  EXPECT_FALSE(std::getline(lines, line)) << "extra line: " << line;
  // The loop above would still pass if a change altered the simulation in the tool and in this
  // test alike. These literal rows pin the numbers themselves, so they fail when the random
  // sequence or the breeding changes.
  EXPECT_NE(outcome.out.find("\n0,0.469106674\n1,0.563683093\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("\n69,0.955313742\n"), std::string::npos);
}

// All three values differ from what 50 percent would derive (13, 0 and 50), so the expected series
// belongs to the overrides and not to the defaults.
TEST(TavrinSimTool, OverridesReachBreeding) {
  const tool_process::Outcome outcome =
      run({"--percent", "50", "--seed", "9", "--cut", "0", "--mutation", "2", "--sexual", "100"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  float series[kGenerationCount];
  SeedRandom(9);
  RunExperiment(series, 0, 2, 100);
  char last[64];
  // The leading newline ties the match to the start of a row. Nine significant digits are enough
  // to tell any two floats apart, and the format has to match the tool's own. The last generation
  // is used because it depends on all the breeding before it.
  std::snprintf(last, sizeof last, "\n69,%.9g\n", double(series[69]));
  EXPECT_NE(outcome.out.find(last), std::string::npos) << outcome.out;
}

// The seed can't be known beforehand, so it is read from the message and the run is repeated with
// it; equal output shows that the reported seed is the one used.
TEST(TavrinSimTool, WithoutASeedTellsTheOneItChose) {
  const tool_process::Outcome outcome = run({"--percent", "0"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The two start out different, so they can agree only through what was read from the message.
  unsigned seed = 0, repeat = 1;
  ASSERT_EQ(std::sscanf(outcome.err.c_str(),
                        "tavrin-sim: no --seed given; seeded from the clock with %u (--seed %u "
                        "repeats this run)\n",
                        &seed, &repeat),
            2)
      << outcome.err;
  // The message gives the seed once as a fact and once as an option to copy; both must be the same
  // number.
  EXPECT_EQ(seed, repeat);
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  // The series is the one of the seed it reports.
  EXPECT_EQ(run({"--percent", "0", "--seed", std::to_string(seed)}).out, outcome.out);
}

// Status 0 goes with text on stdout and a silent stderr, status 2 with an empty stdout and one
// line on stderr. Failed writes, which give status 1, have a test of their own below.
TEST(TavrinSimTool, ExitStatusAndStreams) {
  struct Case {
    std::vector<std::string> args;
    int status;
    // Rows with status 2 leave this out, as their stdout has to be entirely empty.
    const char* out = "";  // what stdout starts with, for status 0
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tavrin-sim"},
      {{"--version"}, 0, "tavrin-sim " TAVRIN_VERSION "\n"},
      {{}, 2},
      {{"--cut", "10"}, 2},
      {{"--percent"}, 2},
      {{"--percent", "x"}, 2},
      {{"--percent", "100"}, 2},
      {{"--percent", "5", "--seed", "70000"}, 2},
      {{"--percent", "5", "--cut", "100"}, 2},
      {{"--percent", "5", "--bogus"}, 2},
      {{"--percent", "5", "--percent", "5"}, 2},
  };
  for (const Case& c : cases) {
    const tool_process::Outcome outcome = run(c.args);
    // The row without arguments needs its own label, because args[0] of an empty vector is
    // undefined.
    const std::string args = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(outcome.status, c.status) << args;
    if (c.status == 2) {
      // A refused command must leave stdout empty, so that a redirected file or a pipe never
      // receives an error text as data.
      EXPECT_EQ(outcome.out, "") << args;
      // One line naming the problem.
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
      // Searching backwards from position 0 can match only at position 0, which makes rfind a test
      // for a prefix.
      EXPECT_EQ(outcome.err.rfind("tavrin-sim: ", 0), 0u) << outcome.err;
    } else {
      EXPECT_EQ(outcome.out.rfind(c.out, 0), 0u) << args;
      EXPECT_EQ(outcome.err, "") << args;
    }
  }
}

TEST(TavrinSimTool, ErrorLinesShowArgumentBytesEscaped) {
  // No shell is involved, so the newline, escape and bell bytes reach the tool exactly as written
  // here.
  const tool_process::Outcome outcome = run({"--percent", "5\n\x1b[2J\x07", "--seed", "1"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("'5\\x0a\\x1b[2J\\x07'"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos);
  // The argument holds a newline of its own, so a count of one shows that it was escaped and only
  // the line's end remains.
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  // Here the bytes are in the option's name rather than its value, which is reported by a
  // different message and has to be escaped as well.
  const tool_process::Outcome unknown = run({"--\x1b]0;title\x07"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown option '--\\x1b]0;title\\x07'"), std::string::npos)
      << unknown.err;
}

// On Linux each write to /dev/full fails with "No space left on device". Short output such as the
// version may stay in a buffer until it is flushed, so the tool has to notice a failure at that
// point too.
TEST(TavrinSimTool, AFullDiskIsAFailure) {
  const std::vector<std::string> cases[] = {{"--help"},
                                            {"--version"},
                                            {"--percent", "50", "--seed", "1"},
                                            {"--percent", "0,50", "--replicates", "3", "--quiet"}};
  for (const auto& args : cases) {
    const tool_process::Outcome outcome = run(args, "/dev/full");
    // Status 1 keeps a failed write apart from the 2 of a refused command line.
    EXPECT_EQ(outcome.status, 1) << args[0];
    EXPECT_NE(
        outcome.err.find("tavrin-sim: cannot write the results to stdout: No space left on device"),
        std::string::npos)
        << outcome.err;
  }
}

// The words of a command that needs no quoting.
std::vector<std::string> wordsOf(const std::string& command) {
  std::vector<std::string> out;
  std::istringstream in(command);
  // Splits at whitespace alone, so a quoted word containing a space would come apart.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The sweep a command line asks for: its conditions, seeds and threshold, as the recorded
// command tells them.
std::string recordedCommand(const std::vector<std::string>& args, std::string& error) {
  // The pointers refer to the strings in args, which must stay alive and unchanged until parsing
  // is done.
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  const ParsedArguments parsed = parseArguments(argv);
  // Set on every call, so a message from an earlier call does not linger in the caller's variable.
  error = parsed.error;
  // A refused command line gives an empty string, which equals no expected command, and the caller
  // then prints the error.
  if (parsed.action != Action::Run) return {};
  return sweep::commandOf(sweep::conditionsOf(parsed.options.grid), parsed.options.seeds,
                          parsed.options.reach);
}

// Order counts: the same conditions in another sequence are not the same sweep.
bool sameConditions(const std::vector<sweep::Condition>& a,
                    const std::vector<sweep::Condition>& b) {
  // Comparing sizes first keeps b[i] within bounds in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Whether the cut was given is compared apart from its value, because giving the very cut that
    // would be derived is still recorded.
    if (a[i].percent != b[i].percent || a[i].cutGiven != b[i].cutGiven ||
        a[i].columns != b[i].columns)
      return false;
    // Walks the settings by number, which relies on the enumerators running from 0 to
    // kModelSettingCount - 1 without gaps.
    for (int k = 0; k < sweep::kModelSettingCount; ++k)
      if (sweep::valueOf(a[i].model, sweep::ModelSetting(k)) !=
          sweep::valueOf(b[i].model, sweep::ModelSetting(k)))
        return false;
  }
  return true;
}

TEST(RecordedCommand, IsOneSpellingOfTheSettingsThatParsesBackToTheSameSweep) {
  struct Case {
    std::vector<std::string> args;
    const char* command;
  };
  // Evenly stepped values fold into a range, so 0,10,20,30 becomes 0:30:10 and seeds 1,2 become
  // 1:2, while 5,7 stays a list. Output options disappear, and --sexual 50 at 50 percent is
  // dropped because it equals the derived value.
  const Case cases[] = {
      // Outputs, threads and the bar change no byte; seeds however given.
      {{"--percent", "0,10,20,30", "--replicates", "100", "--threads", "3", "--quiet", "--plot",
        "x.svg", "--package", "dir"},
       "tavrin-sim --percent 0:30:10 --seeds 0:99"},
      {{"--percent=0:30:10", "--seeds", "0:99", "--runs", "r.csv"},
       "tavrin-sim --percent 0:30:10 --seeds 0:99"},
      {{"--percent", "50", "--seed", "7"}, "tavrin-sim --percent 50 --seed 7"},
      {{"--percent", "50", "--seeds", "7"}, "tavrin-sim --percent 50 --seed 7"},
      // The program's own value given is no difference; a cut given always is.
      {{"--percent", "50", "--seed", "7", "--sexual", "50", "--population", "100"},
       "tavrin-sim --percent 50 --seed 7"},
      {{"--percent", "10", "--seeds", "1,2", "--cut", "5"},
       "tavrin-sim --percent 10 --cut 5 --seeds 1:2"},
      // Lists keep their order; settings in the table's order, however given.
      {{"--crossover", "uniform", "--fitness", "ones,value", "--percent", "99,0", "--cut", "10,2",
        "--seeds", "3,1000:1002,60000", "--reach", "0.75"},
       "tavrin-sim --percent 99,0 --cut 10,2 --fitness ones,value --crossover uniform --seeds "
       "3,1000:1002,60000 --reach 0.75"},
      {{"--percent", "5,7", "--sexual", "-3", "--mutation", "-5:-1", "--replicates", "2", "--seed",
        "65534"},
       "tavrin-sim --percent 5,7 --mutation -5:-1 --sexual -3 --seeds 65534:65535"},
      {{"--percent", "20", "--replicates", "5", "--population", "2,300", "--cut", "1",
        "--generations", "120", "--reach", "0.123456789012"},
       "tavrin-sim --percent 20 --cut 1 --population 2,300 --generations 120 --seeds 0:4 --reach "
       "0.123456789012"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::string command = recordedCommand(c.args, error);
    EXPECT_EQ(command, c.command) << error;
    // Parsed back, the command asks for the same sweep and records itself.
    std::vector<std::string> words = wordsOf(command);
    // Erasing from an empty vector is undefined, so the test stops here if no command was
    // recorded.
    ASSERT_FALSE(words.empty());
    // parseArguments takes the arguments without the program's name, which the recorded command
    // starts with.
    words.erase(words.begin());
    EXPECT_EQ(recordedCommand(words, error), command) << error;
    // Both lists point into c.args and words, so words must not be changed from here on.
    std::vector<const char*> argv, again;
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    for (const std::string& w : words) again.push_back(w.c_str());
    // Equal text alone would not show a setting that the recording leaves out both times, so the
    // original arguments and the recorded ones are also compared as parsed sweeps.
    const ParsedArguments first = parseArguments(argv), second = parseArguments(again);
    ASSERT_EQ(second.action, Action::Run) << second.error;
    EXPECT_TRUE(sameConditions(sweep::conditionsOf(first.options.grid),
                               sweep::conditionsOf(second.options.grid)))
        << command;
    EXPECT_EQ(first.options.seeds, second.options.seeds) << command;
    // Exact equality means that the threshold has to be written with enough digits to read back as
    // the same number, as the 0.123456789012 row checks.
    EXPECT_EQ(first.options.reach, second.options.reach) << command;
  }
}

}  // namespace

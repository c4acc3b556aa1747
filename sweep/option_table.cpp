// The option table and the checks of its kinds of value.
#include "sweep/option_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sweep/csv.h"
#include "sweep/json.h"

namespace sweep {
namespace {

// Keeps one constant row per command-line option and drives everything else from it: the parsers,
// their messages, the help text and the JSON listing. A parser takes a row and the raw text, and
// on rejected input returns an empty optional with the message in error. Numbers pass through
// wholeNumber, and rejected text reaches a message through quoted, which escapes what should not
// be printed. optionHelp and optionTableJson walk the same rows and let withRange fill in the
// limits, so a changed limit shows up in checks and texts alike. Nothing here is modified after
// start.
constexpr std::string_view kPlotEndings[] = {".svg", ".png"};
constexpr std::string_view kCsvEndings[] = {".csv"};
// parseWords returns a word's position in its list, so the order matters: "value" is 0 and "ones"
// is 1, which is also the 0 to 1 range in the option's row.
constexpr std::string_view kFitnessWords[] = {"value", "ones"};
constexpr std::string_view kCrossoverWords[] = {"half", "uniform"};
// The 16-bit limits, -32768 to 32767, accepted for --mutation and --sexual.
constexpr long long kShortLow = std::numeric_limits<int16_t>::min();
constexpr long long kShortHigh = std::numeric_limits<int16_t>::max();

// Row i must describe the option whose OptionIndex is i, because option, pools, classRange and
// optionTableJson convert between the two without a check; a row moved or inserted here has to
// move in the enumeration too. Fields are positional, so empty braces stand in for those skipped
// before a later one.
constexpr std::array<OptionRule, kOptionCount> kTable{{
    {"--percent", "LIST", ValueKind::List, 0, 99,
     "required: the sexual percentage or percentages to run",
     "percentages of sexual reproduction, {low}-{high}, as typed into Tavrin;\n"
     "each sets the cut to 3 + P/5, the mutation to 0 and the sexual\n"
     "share to P, unless the options below say otherwise"},
    {"--seed", "S", ValueKind::Whole, 0, 65535, "the low 16 bits of the tick count",
     "generator seed, {low}-{high}; without --seed, --seeds or --replicates\n"
     "the seed is the low 16 bits of the tick count, as Tavrin does,\n"
     "and is then printed to stderr"},
    {"--seeds",
     "LIST",
     ValueKind::List,
     0,
     65535,
     "the one seed of --seed",
     "seeds to run every percentage with; 'all' is {low}:{high}",
     {},
     {},
     "all"},
    {"--replicates", "N", ValueKind::Whole, 1, 65536, "1",
     "N seeds counting up from --seed (0 by default)"},
    {"--cut", "LIST", ValueKind::List, 0, Model::kMaxPopulation - 1, "3 + P/5",
     "for every run: how many of the lowest-ranked individuals may not\n"
     "be parents, {low}-{high} and below the population",
     ModelSetting::Cut},
    {"--mutation", "LIST", ValueKind::List, kShortLow, kShortHigh, "0",
     "for every run: chance in percent that a child's gene flips\n"
     "({low}..{high}; 0 or less never, 100 or more always)",
     ModelSetting::Mutation},
    {"--sexual", "LIST", ValueKind::List, kShortLow, kShortHigh, "P",
     "for every run: chance in percent that a child has two parents\n"
     "({low}..{high}; 0 or less never, 100 or more always)",
     ModelSetting::Sexual},
    {"--population", "LIST", ValueKind::List, Model::kMinPopulation, Model::kMaxPopulation, "100",
     "individuals per generation, {low}-{high}", ModelSetting::Population},
    {"--genes", "LIST", ValueKind::List, Model::kMinGenes, Model::kMaxGenes, "24",
     "genes per individual, {low}-{high}", ModelSetting::Genes},
    {"--generations", "LIST", ValueKind::List, Model::kMinGenerations, Model::kMaxGenerations, "70",
     "generations recorded, {low}-{high}: a series of G means, generations\n"
     "0 to G-1",
     ModelSetting::Generations},
    {"--fitness",
     "LIST",
     ValueKind::Words,
     0,
     1,
     "value",
     "value: gene k (from 0, in the order drawn) is worth 2^k and the\n"
     "fitness is the sum over 2^L; ones: the genes that are 1, over L",
     ModelSetting::Fitness,
     {},
     {},
     {},
     {},
     kFitnessWords},
    {"--crossover",
     "LIST",
     ValueKind::Words,
     0,
     1,
     "half",
     "half: genes 0 to L/2-1 from the first parent, the rest from the\n"
     "second; uniform: each gene from either parent by a draw below 2",
     ModelSetting::Crossover,
     {},
     {},
     {},
     {},
     kCrossoverWords},
    {"--design",
     "FILE",
     ValueKind::File,
     0,
     0,
     "every combination of the values listed",
     "run one condition per row of the CSV table FILE instead: its header\n"
     "names the columns, percent and any of cut, mutation, sexual,\n"
     "population, genes, generations, fitness, crossover and seeds (a LIST,\n"
     "the same in every row), and every output carries them; a model's\n"
     "option given beside it, with one value, holds for every row",
     {},
     {},
     {},
     {},
     kCsvEndings},
    {"--runs", "FILE", ValueKind::File, 0, 0, "none",
     "also write every run's series to FILE as CSV in long form:\n"
     "percent,seed,generation,mean_fitness"},
    {"--plot",
     "FILE",
     ValueKind::File,
     0,
     0,
     "none",
     "also draw the mean curve of each percentage over its p05-p95\n"
     "band; FILE ends in .svg or .png",
     {},
     {},
     {},
     {},
     kPlotEndings},
    {"--plot-end",
     "FILE",
     ValueKind::File,
     0,
     0,
     "none",
     "also draw the last generation's mean of each condition with its\n"
     "95 % interval against the percentage, one series per combination of\n"
     "the other settings listed; with --reach, below it the median\n"
     "generation of reaching X with its interval; FILE ends in .svg or .png",
     {},
     {},
     {},
     {},
     kPlotEndings},
    {"--reach",
     "X",
     ValueKind::Fraction,
     0,
     1,
     "none",
     "also tell how fast each percentage adapts: per percentage, how\n"
     "many runs have a mean fitness of at least X ({low}-{high}) in some\n"
     "generation run (0-69 by default), and the quartiles and median of\n"
     "the generation where those first do (empty when none does):\n"
     "  percent,threshold,runs,reached,share,first_q1,first_median,first_q3\n"
     "This table follows the results on stdout after one empty line,\n"
     "or goes to the file of --reach-out.",
     {},
     {},
     {},
     "a mean fitness from {low} to {high} (such as 0.9)"},
    {"--reach-out", "FILE", ValueKind::File, 0, 0, "stdout",
     "write the --reach table to FILE instead of stdout"},
    {"--package", "DIR", ValueKind::File, 0, 0, "none",
     "also write the results as a Frictionless Data Package into DIR, which\n"
     "must not exist or be empty: the summary, the reach table (with\n"
     "--reach) and the runs table (with --runs) as CSV, both pictures as SVG\n"
     "and PNG, named from the settings, and datapackage.json describing\n"
     "them; the folder appears whole or not at all"},
    {"--shard", "K/N", ValueKind::Part, 1, 1 << 20, "the whole sweep",
     "run part K (0 to N-1) of N of the sweep and write it as a package into\n"
     "the folder of --package: the runs' means as a .npy array and\n"
     "datapackage.json naming the sweep, the shard and its runs. The parts\n"
     "are fixed blocks of the sweep's runs, whatever the threads; 'tavrin-sim\n"
     "merge' makes the sweep's outputs from all N"},
    {"--threads", "N", ValueKind::Whole, 1, 1024, "one per core",
     "run on N threads ({low}-{high}); every core by default. The output is\n"
     "the same whatever N is"},
    {"--quiet", "", ValueKind::Flag, 0, 0, "a progress bar on a terminal",
     "no progress bar (it is shown on stderr only when stderr is a\n"
     "terminal)"},
    {"--version", "", ValueKind::Flag, 0, 0, "", "the program's version"},
    {"--help", "", ValueKind::Flag, 0, 0, "", "this text", {}, "-h"},
}};

// The help column, where every option's text begins.
constexpr std::size_t kHelpColumn = 20;

std::string name(const OptionRule& rule) { return std::string(rule.name); }

// text with {low} and {high} replaced by the option's range.
std::string withRange(std::string_view text, const OptionRule& rule) {
  std::string out;
  // One pass from left to right: a placeholder is replaced and skipped whole, any other character
  // is copied, and inserted digits are not scanned again. An unknown word in braces therefore
  // comes out unchanged.
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("{low}")) {
      out += std::to_string(rule.low);
      // The length of "{low}"; the other branch skips the six characters of "{high}".
      i += 5;
    } else if (text.substr(i).starts_with("{high}")) {
      out += std::to_string(rule.high);
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The message for a number outside the row's limits, both of which are themselves allowed: --seed
// with 70000 gives "--seed must lie between 0 and 65535, not '70000'".
std::string between(const OptionRule& rule, std::string_view text) {
  return name(rule) + " must lie between " + std::to_string(rule.low) + " and " +
         std::to_string(rule.high) + ", not " + quoted(text);
}

// A whole number in decimal digits with an optional sign; one too long to hold counts as
// out of range.
std::optional<long long> wholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so "12x" converts but leaves last
  // short of the end. Both tests are needed to accept the text as a whole. A leading plus is
  // refused, as from_chars takes a minus alone.
  const bool allDigits = !text.empty() && last == end;
  // On overflow from_chars still moves last past all the digits, so an overlong number is told
  // apart from one followed by other characters. It becomes the extreme value of its sign, which
  // the callers' range checks then reject as out of range instead of as no number.
  if (status == std::errc::result_out_of_range && allDigits)
    return text.front() == '-' ? std::numeric_limits<long long>::min()
                               : std::numeric_limits<long long>::max();
  if (status != std::errc() || !allDigits) return std::nullopt;
  return value;
}

// Just the path's letters are lowered, so the endings themselves must be given in lower case:
// "Curve.SVG" matches ".svg".
bool endsWithOneOf(std::string_view path, std::span<const std::string_view> endings) {
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view ending) {
    // Must come before the comparison, which steps back from the end of path by the length of the
    // ending and would otherwise start before its first character.
    if (path.size() < ending.size()) return false;
    return std::equal(
        ending.begin(), ending.end(), path.end() - std::ptrdiff_t(ending.size()),
        [](char e, char c) { return e == (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  });
}

}  // namespace

std::span<const OptionRule, kOptionCount> optionTable() { return kTable; }

// The index must be below kOptionCount, since the array access does not check it.
const OptionRule& option(OptionIndex index) { return kTable[std::size_t(index)]; }

// Tells two failures apart: "abc" is no whole number, while 0 for --threads is one outside 1 to
// 1024. A number too long to hold arrives clamped and so gets the range message.
std::optional<long long> parseWhole(const OptionRule& rule, std::string_view text,
                                    std::string& error) {
  const std::optional<long long> value = wholeNumber(text);
  if (!value) {
    error = name(rule) + " needs a whole number, not " + quoted(text);
  } else if (*value < rule.low || *value > rule.high) {
    error = between(rule, text);
    return std::nullopt;
  }
  return value;
}

// Takes items joined by commas, each a number, first:last or first:last:step, and returns the
// values in the order written, unsorted: "10,0:4:2" gives 10, 0, 2, 4. One bad item refuses the
// whole text.
std::optional<std::vector<long long>> parseList(const OptionRule& rule, std::string_view text,
                                                std::string& error) {
  std::vector<long long> values;
  // The keyword counts only as the entire text; "all,5" falls through and fails the digit check. A
  // row without a keyword has an empty one, which an empty text would match but for the first
  // test.
  if (!rule.allValues.empty() && text == rule.allValues) {
    for (long long v = rule.low; v <= rule.high; ++v) values.push_back(v);
    return values;
  }
  // One flag per permitted value, at index value minus low, so that negative limits work too: for
  // --mutation, -32768 has index 0 and 32767 has index 65535.
  std::vector<bool> seen(std::size_t(rule.high - rule.low + 1));
  std::size_t start = 0;
  while (true) {
    // Without a further comma the item runs to the end of the text, and that position later ends
    // the loop. A trailing comma leaves one more, empty item, which is refused for having no
    // digits.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    // Up to three parts joined by ':', each digits (a sign makes it out of range below).
    std::optional<long long> parts[3];
    std::string_view written[3];  // as given, for a message: a part too long to hold is clamped
    std::size_t count = 0;
    bool wellFormed = true;
    for (std::size_t from = 0; wellFormed;) {
      const std::size_t colon = std::min(item.find(':', from), item.size());
      const std::string_view part = item.substr(from, colon - from);
      // The minus is dropped for the digit check alone; wholeNumber still gets the part with its
      // sign. A lone "-" leaves nothing and is refused.
      const std::string_view digits = part.starts_with('-') ? part.substr(1) : part;
      // The count is tested first, so a fourth part is refused before it could be stored past the
      // end of the arrays. The digit check ensures that wholeNumber returns a value, which the
      // dereferences below rely on.
      wellFormed =
          count < 3 && !digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (wellFormed) {
        written[count] = part;
        parts[count++] = wholeNumber(part);
      }
      if (colon == item.size()) break;
      from = colon + 1;
    }
    if (!wellFormed) {
      error =
          name(rule) +
          " needs a whole number, a list or a range (such as 50, 0,10,50, 0:99 or 0:99:5), not " +
          quoted(text);
      return std::nullopt;
    }
    // Checks the ends of the range but not the step, which has no upper limit. This must precede
    // the loop that fills values, where each one becomes an index into seen.
    for (std::size_t k = 0; k < std::min<std::size_t>(count, 2); ++k)
      if (*parts[k] < rule.low || *parts[k] > rule.high) {
        error = between(rule, written[k]);
        return std::nullopt;
      }
    const long long first = *parts[0];
    // A single number is treated as a range from itself to itself with step 1.
    const long long last = count >= 2 ? *parts[1] : first;
    const long long step = count == 3 ? *parts[2] : 1;
    // A step of 0 would repeat the first value without end, and a negative one would walk below
    // the range.
    if (step < 1) {
      error = name(rule) + " has a range with a step below 1: " + quoted(item);
      return std::nullopt;
    }
    if (last < first) {
      error = name(rule) + " has an empty range: " + quoted(item) + " (ranges count upward)";
      return std::nullopt;
    }
    for (long long v = first; v <= last; v += step) {
      auto index = std::size_t(v - rule.low);
      // The flags are shared by all items, so overlaps are caught as well as plain repeats:
      // "0:5,3" is refused because 3 is listed twice.
      if (seen[index]) {
        error = name(rule) + " lists " + std::to_string(v) + " twice";
        return std::nullopt;
      }
      seen[index] = true;
      values.push_back(v);
      // Stops before v += step could pass the end, since a step clamped to the largest long long
      // would overflow there. For 0:10:4 the values are 0, 4 and 8, and the loop ends as 10 - 8 is
      // less than 4.
      if (last - v < step) break;
    }
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return values;
}

// Returns the positions of the words in the row's list, in the order typed: "ones,value" for
// --fitness gives 1, 0. The match is exact, including case, and an empty item is refused like an
// unknown word.
std::optional<std::vector<long long>> parseWords(const OptionRule& rule, std::string_view text,
                                                 std::string& error) {
  std::vector<long long> values;
  std::vector<bool> seen(rule.words.size());
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    const auto word = std::find(rule.words.begin(), rule.words.end(), item);
    if (word == rule.words.end()) {
      std::string list;
      for (std::size_t i = 0; i < rule.words.size(); ++i) {
        // Joins the choices as in a sentence, with "or" before the last one and commas before the
        // others.
        if (i > 0) list += i + 1 == rule.words.size() ? " or " : ", ";
        list += rule.words[i];
      }
      error = name(rule) + " needs " + list + ", or several joined by commas, not " + quoted(text);
      return std::nullopt;
    }
    const auto index = std::size_t(word - rule.words.begin());
    if (seen[index]) {
      error = name(rule) + " lists " + std::string(*word) + " twice";
      return std::nullopt;
    }
    seen[index] = true;
    values.push_back((long long)index);
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return values;
}

std::optional<double> parseFraction(const OptionRule& rule, std::string_view text,
                                    std::string& error) {
  double value = 0;
  const auto [last, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The finite check is needed for "nan", which from_chars accepts and which would slip past both
  // range comparisons, as they are false for it. Comparing last with the end refuses trailing
  // characters, as in "0.5x".
  if (status != std::errc() || last != text.data() + text.size() || !std::isfinite(value) ||
      value < double(rule.low) || value > double(rule.high)) {
    // One message serves every failure, worded by the row: "--reach needs a mean fitness from 0 to
    // 1 (such as 0.9), not '2'".
    error = name(rule) + " needs " + withRange(rule.wants, rule) + ", not " + quoted(text);
    return std::nullopt;
  }
  return value;
}

// Returns K and N with 0 <= K < N. The row's limits apply to N; K is bounded by N itself.
std::optional<std::pair<long long, long long>> parsePart(const OptionRule& rule,
                                                         std::string_view text,
                                                         std::string& error) {
  const std::size_t slash = text.find('/');
  // Allows no sign, so K cannot be negative. The split is at the first slash, so in "1/2/3" the
  // second half holds a slash and fails here.
  const auto digits = [](std::string_view t) {
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (slash == std::string_view::npos || !digits(text.substr(0, slash)) ||
      !digits(text.substr(slash + 1))) {
    error = name(rule) + " needs K/N, part K (from 0) of N (such as 0/4), not " + quoted(text);
    return std::nullopt;
  }
  // Both halves are known to be digits, so the dereferences are valid. An overlong number is
  // clamped and fails one of the checks below.
  const long long k = *wholeNumber(text.substr(0, slash));
  const long long n = *wholeNumber(text.substr(slash + 1));
  // N is checked before K, so the next message can name N-1 as a sensible limit: "4/4" is told
  // that K goes from 0 to 3.
  if (n < rule.low || n > rule.high) {
    error = name(rule) + " needs a count of parts N between " + std::to_string(rule.low) + " and " +
            std::to_string(rule.high) + ", not " + quoted(text);
    return std::nullopt;
  }
  if (k >= n) {
    error = name(rule) + " needs a part K from 0 to N-1 = " + std::to_string(n - 1) + ", not " +
            quoted(text);
    return std::nullopt;
  }
  return std::pair{k, n};
}

// Judges the name alone and touches no file. A row without endings accepts any name that is not
// empty, which is how the folder of --package passes too.
std::optional<std::string> parseFile(const OptionRule& rule, std::string_view text,
                                     std::string& error) {
  if (text.empty()) {
    error = name(rule) + " needs a file name";
    return std::nullopt;
  }
  if (!rule.endings.empty() && !endsWithOneOf(text, rule.endings)) {
    std::string list;
    for (std::size_t i = 0; i < rule.endings.size(); ++i) {
      if (i > 0) list += i + 1 == rule.endings.size() ? " or " : ", ";
      list += rule.endings[i];
    }
    error = name(rule) + " needs a file ending in " + list + ", not " + quoted(text);
    return std::nullopt;
  }
  return std::string(text);
}

// An option added to the table answers false until it is listed here, and poolingOptionNames
// follows along.
bool pools(OptionIndex index) {
  switch (index) {
    case kRuns:
    case kPlot:
    case kPlotEnd:
    case kReach:
    case kReachOut:
    case kPackage:
    case kThreads:
    case kQuiet: return true;
    default: return false;
  }
}

std::string poolingOptionNames() {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < kTable.size(); ++i)
    if (pools(OptionIndex(i))) names.push_back(kTable[i].name);
  std::string out;
  // The names stand in table order, with "and" before the last and commas before the rest, so the
  // text ends in "--threads and --quiet".
  for (std::size_t i = 0; i < names.size(); ++i)
    (out += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") += names[i];
  return out;
}

std::string optionHelp() {
  std::string out;
  for (const OptionRule& rule : kTable) {
    std::string head = "  " + name(rule);
    if (!rule.metavar.empty()) head += " " + std::string(rule.metavar);
    // Pads to the help column but leaves at least two spaces after a long head. "  --generations
    // LIST" takes 20 characters, so its text begins at column 22 while its further lines begin at
    // 20.
    head.resize(std::max(kHelpColumn, head.size() + 2), ' ');
    const std::string help = withRange(rule.help, rule);
    std::size_t start = 0;
    // The test is <= so that an empty help text still prints its head on a line of its own. After
    // the last piece, start is one past the size and the loop ends.
    for (bool first = true; start <= help.size(); first = false) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      out += first ? head : std::string(kHelpColumn, ' ');
      out.append(help, start, end - start);
      out += '\n';
      start = end + 1;
    }
  }
  return out;
}

namespace {

// Indexed by the number of the ValueKind, so the order must follow that enumeration.
constexpr std::string_view kKindNames[] = {"flag", "whole", "list", "fraction",
                                           "file", "words", "part"};

}  // namespace

// The range in which values differ in effect. For these two chances the help says that 0 or less
// means never and 100 or more means always, so 0 to 100 covers every case although parsing accepts
// all 16-bit values.
Range classRange(OptionIndex index) {
  if (index == kMutation || index == kSexual) return {0, 100};
  return {kTable[index].low, kTable[index].high};
}

std::string optionTableJson() {
  Json options = Json::array();
  for (const OptionRule& rule : kTable) {
    Json o = Json::object();
    o["name"] = rule.name;
    o["kind"] = kKindNames[std::size_t(rule.kind)];
    if (rule.kind == ValueKind::Whole || rule.kind == ValueKind::List ||
        rule.kind == ValueKind::Fraction || rule.kind == ValueKind::Part) {
      o["low"] = rule.low;
      o["high"] = rule.high;
      // The row's index comes from its address within the table, which works because the loop
      // holds a reference; a copy of the row would give a meaningless difference. The class limits
      // are written just where they differ from the accepted ones.
      if (const Range r = classRange(OptionIndex(&rule - kTable.data()));
          r != Range{rule.low, rule.high}) {
        o["class_low"] = r.low;
        o["class_high"] = r.high;
      }
    }
    if (rule.kind == ValueKind::Words)
      o["values"] = std::vector<std::string_view>(rule.words.begin(), rule.words.end());
    // Text for a reader, not always a value the option would accept: for --cut it is the formula
    // "3 + P/5".
    o["default"] = rule.fallback;
    o["help"] = withRange(rule.help, rule);
    options.push_back(std::move(o));
  }
  return jsonText(Json{{"options", std::move(options)}});
}

// Makes text fit for a message on one line: printable characters stay, and any other byte becomes
// \x and two hex digits, so a newline shows as \x0a.
std::string quoted(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up, which would upset the
    // comparisons and the index into kHex.
    const auto b = (unsigned char)text[i];
    if (b >= 0x20 && b < 0x7F) {
      // Doubled so that a typed backslash cannot be mistaken for the start of an escape written
      // here.
      if (b == '\\') out += '\\';
      out += char(b);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence of a printable character passes; C1 controls, stray
    // continuation bytes, overlong forms and surrogates do not.
    const std::size_t extra = (b & 0xE0) == 0xC0   ? 1
                              : (b & 0xF0) == 0xE0 ? 2
                              : (b & 0xF8) == 0xF0 ? 3
                                                   : 0;
    // A sequence cut off by the end of the text is not read past it; its bytes are escaped.
    bool printable = extra > 0 && i + extra < text.size();
    // Keeps the payload bits of the lead byte: five, four or three for one, two or three further
    // bytes. Each of those then adds six bits, so E2 82 AC builds up as 0x2, 0x82, 0x20AC.
    uint32_t cp = b & (0x3Fu >> extra);
    for (std::size_t k = 1; printable && k <= extra; ++k) {
      const auto c = (unsigned char)text[i + k];
      printable = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // The smallest code point that needs each length, indexed by extra; a lower one is an overlong
    // form. E0 80 AF decodes to 0x2F, below 0x800, and is escaped.
    constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (printable && cp >= kSmallest[extra] && cp >= 0xA0 && cp <= 0x10FFFF &&
        !(cp >= 0xD800 && cp <= 0xDFFF)) {
      out.append(text.substr(i, extra + 1));
      i += extra + 1;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      // Moves on by one byte even when a longer sequence failed, so the bytes after it are judged
      // afresh: E2 followed by "a" gives \xe2a and the letter is kept.
      ++i;
    }
  }
  return out + "'";
}

}  // namespace sweep

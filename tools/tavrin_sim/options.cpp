// Parsing and checking of tavrin-sim's options.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

struct Limits {
  long long low, high;
};

constexpr Limits kPercentLimits{0, 99};
constexpr Limits kSeedLimits{0, 65535};
constexpr Limits kCutLimits{0, 99};
constexpr Limits kShortLimits{std::numeric_limits<int16_t>::min(),
                              std::numeric_limits<int16_t>::max()};
constexpr Limits kReplicateLimits{1, 65536};
constexpr Limits kThreadLimits{1, 1024};

enum class Kind { Flag, Value };

struct OptionName {
  std::string_view name;
  Kind kind;
};

enum Index {
  kPercent,
  kSeed,
  kSeeds,
  kReplicates,
  kCut,
  kMutation,
  kSexual,
  kRuns,
  kPlot,
  kReach,
  kReachOut,
  kThreads,
  kQuiet,
  kOptionCount
};

constexpr OptionName kOptions[kOptionCount] = {
    {"--percent", Kind::Value},    {"--seed", Kind::Value},      {"--seeds", Kind::Value},
    {"--replicates", Kind::Value}, {"--cut", Kind::Value},       {"--mutation", Kind::Value},
    {"--sexual", Kind::Value},     {"--runs", Kind::Value},      {"--plot", Kind::Value},
    {"--reach", Kind::Value},      {"--reach-out", Kind::Value}, {"--threads", Kind::Value},
    {"--quiet", Kind::Flag}};

std::string name(Index i) { return std::string(kOptions[i].name); }

std::string between(Index option, Limits limits, std::string_view text) {
  return name(option) + " must lie between " + std::to_string(limits.low) + " and " +
         std::to_string(limits.high) + ", not " + quoted(text);
}

// A whole number in decimal digits with an optional sign; one too long to hold counts as
// out of range.
std::optional<long long> wholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, value);
  const bool allDigits = !text.empty() && last == end;
  if (status == std::errc::result_out_of_range && allDigits)
    return text.front() == '-' ? std::numeric_limits<long long>::min()
                               : std::numeric_limits<long long>::max();
  if (status != std::errc() || !allDigits) return std::nullopt;
  return value;
}

std::optional<long long> parseValue(Index option, Limits limits, std::string_view text,
                                    std::string& error) {
  const std::optional<long long> value = wholeNumber(text);
  if (!value) {
    error = name(option) + " needs a whole number, not " + quoted(text);
  } else if (*value < limits.low || *value > limits.high) {
    error = between(option, limits, text);
    return std::nullopt;
  }
  return value;
}

// "50", "0,10,50", "0:99", "0:99:5" and any mix of them separated by commas: every value
// in range, no value twice.
std::optional<std::vector<long long>> parseList(Index option, Limits limits, std::string_view text,
                                                std::string& error) {
  std::vector<long long> values;
  std::vector<bool> seen(std::size_t(limits.high - limits.low + 1));
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    // Up to three parts joined by ':', each digits (a sign makes it out of range below).
    std::optional<long long> parts[3];
    std::size_t count = 0;
    bool wellFormed = true;
    for (std::size_t from = 0; wellFormed;) {
      const std::size_t colon = std::min(item.find(':', from), item.size());
      const std::string_view part = item.substr(from, colon - from);
      const std::string_view digits = part.starts_with('-') ? part.substr(1) : part;
      wellFormed =
          count < 3 && !digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (wellFormed) parts[count++] = wholeNumber(part);
      if (colon == item.size()) break;
      from = colon + 1;
    }
    if (!wellFormed) {
      error =
          name(option) +
          " needs a whole number, a list or a range (such as 50, 0,10,50, 0:99 or 0:99:5), not " +
          quoted(text);
      return std::nullopt;
    }
    for (std::size_t k = 0; k < std::min<std::size_t>(count, 2); ++k)
      if (*parts[k] < limits.low || *parts[k] > limits.high) {
        error = between(option, limits, std::to_string(*parts[k]));
        return std::nullopt;
      }
    const long long first = *parts[0];
    const long long last = count >= 2 ? *parts[1] : first;
    const long long step = count == 3 ? *parts[2] : 1;
    if (step < 1) {
      error = name(option) + " has a range with a step below 1: " + quoted(item);
      return std::nullopt;
    }
    if (last < first) {
      error = name(option) + " has an empty range: " + quoted(item) + " (ranges count upward)";
      return std::nullopt;
    }
    for (long long v = first; v <= last; v += step) {
      auto index = std::size_t(v - limits.low);
      if (seen[index]) {
        error = name(option) + " lists " + std::to_string(v) + " twice";
        return std::nullopt;
      }
      seen[index] = true;
      values.push_back(v);
      if (last - v < step) break;
    }
    if (comma == text.size()) break;
    start = comma + 1;
  }
  return values;
}

bool isPlotFile(std::string_view path) {
  if (path.size() < 4) return false;
  std::string suffix(path.substr(path.size() - 4));
  for (char& c : suffix) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".svg" || suffix == ".png";
}

}  // namespace

std::string quoted(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    const auto b = (unsigned char)text[i];
    if (b >= 0x20 && b < 0x7F) {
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
    bool printable = extra > 0 && i + extra < text.size();
    uint32_t cp = b & (0x3Fu >> extra);
    for (std::size_t k = 1; printable && k <= extra; ++k) {
      const auto c = (unsigned char)text[i + k];
      printable = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (printable && cp >= kSmallest[extra] && cp >= 0xA0 && cp <= 0x10FFFF &&
        !(cp >= 0xD800 && cp <= 0xDFFF)) {
      out.append(text.substr(i, extra + 1));
      i += extra + 1;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
    }
  }
  return out + "'";
}

ParsedArguments parseArguments(std::span<const char* const> args) {
  ParsedArguments result;
  std::optional<std::string_view> texts[kOptionCount];

  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string_view arg = args[a];
    if (arg == "--help" || arg == "-h") {
      result.action = ParsedArguments::Action::Help;
      return result;
    }
    if (arg == "--version") {
      result.action = ParsedArguments::Action::Version;
      return result;
    }
    std::string_view optionName = arg;
    std::optional<std::string_view> inlineValue;
    if (const std::size_t eq = arg.find('=');
        arg.starts_with("--") && eq != std::string_view::npos) {
      optionName = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    std::size_t k = 0;
    while (k < kOptionCount && kOptions[k].name != optionName) ++k;
    if (k == kOptionCount) {
      result.error = arg.starts_with("-") ? "unknown option " + quoted(arg)
                                          : "unexpected argument " + quoted(arg);
      return result;
    }
    if (texts[k]) {
      result.error = name(Index(k)) + " is given twice; give it once";
      return result;
    }
    if (kOptions[k].kind == Kind::Flag) {
      if (inlineValue) {
        result.error = name(Index(k)) + " takes no value";
        return result;
      }
      texts[k] = "";
      continue;
    }
    if (inlineValue) {
      texts[k] = *inlineValue;
    } else if (a + 1 < args.size()) {
      texts[k] = args[++a];
    } else {
      result.error = name(Index(k)) + " needs a value";
      return result;
    }
  }

  std::string& error = result.error;
  SimOptions& o = result.options;
  if (!texts[kPercent]) {
    error = "--percent is required: the sexual percentage or percentages to run";
    return result;
  }
  // Checked in the order of the options' table, so the first problem named is stable.
  const auto percents = parseList(kPercent, kPercentLimits, *texts[kPercent], error);
  if (!percents) return result;
  for (const long long p : *percents) o.percents.push_back(int16_t(p));

  std::optional<long long> seed, replicates;
  if (texts[kSeed] && !(seed = parseValue(kSeed, kSeedLimits, *texts[kSeed], error))) return result;
  if (texts[kSeeds]) {
    if (texts[kSeed] || texts[kReplicates]) {
      error = std::string(texts[kSeed] ? "--seed" : "--replicates") +
              " cannot be combined with --seeds";
      return result;
    }
    if (*texts[kSeeds] == "all") {
      for (long long s = 0; s <= kSeedLimits.high; ++s) o.seeds.push_back(uint16_t(s));
    } else {
      const auto seeds = parseList(kSeeds, kSeedLimits, *texts[kSeeds], error);
      if (!seeds) return result;
      for (const long long s : *seeds) o.seeds.push_back(uint16_t(s));
    }
  }
  if (texts[kReplicates]) {
    if (!(replicates = parseValue(kReplicates, kReplicateLimits, *texts[kReplicates], error)))
      return result;
    const long long first = seed.value_or(0);
    if (first + *replicates - 1 > kSeedLimits.high) {
      error = "--replicates " + std::to_string(*replicates) + " from seed " +
              std::to_string(first) + " would go past seed 65535";
      return result;
    }
    for (long long s = first; s < first + *replicates; ++s) o.seeds.push_back(uint16_t(s));
  } else if (seed) {
    o.seeds.push_back(uint16_t(*seed));
  }

  struct Short {
    Index index;
    Limits limits;
    std::optional<int16_t>& target;
  };
  for (const Short s : {Short{kCut, kCutLimits, o.overrides.cut},
                        Short{kMutation, kShortLimits, o.overrides.mutation},
                        Short{kSexual, kShortLimits, o.overrides.sexual}}) {
    if (!texts[s.index]) continue;
    const auto value = parseValue(s.index, s.limits, *texts[s.index], error);
    if (!value) return result;
    s.target = int16_t(*value);
  }

  for (const auto& [index, path] : {std::pair{kRuns, &o.runsPath}, std::pair{kPlot, &o.plotPath},
                                    std::pair{kReachOut, &o.reachPath}}) {
    if (!texts[index]) continue;
    if (texts[index]->empty()) {
      error = name(index) + " needs a file name";
      return result;
    }
    *path = *texts[index];
  }
  if (!o.plotPath.empty() && !isPlotFile(o.plotPath)) {
    error = "--plot needs a file ending in .svg or .png, not " + quoted(o.plotPath);
    return result;
  }
  const std::string* paths[] = {&o.runsPath, &o.plotPath, &o.reachPath};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = i + 1; j < 3; ++j)
      if (!paths[i]->empty() && *paths[i] == *paths[j]) {
        error = "two outputs name the same file " + quoted(*paths[i]);
        return result;
      }

  if (texts[kReach]) {
    const std::string_view text = *texts[kReach];
    double value = 0;
    const auto [last, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || last != text.data() + text.size() || !std::isfinite(value) ||
        value < 0 || value > 1) {
      error = "--reach needs a mean fitness from 0 to 1 (such as 0.9), not " + quoted(text);
      return result;
    }
    o.reach = value;
  }
  if (texts[kReachOut] && !o.reach) {
    error = "--reach-out needs --reach, the fitness to reach";
    return result;
  }
  if (texts[kThreads]) {
    const auto threads = parseValue(kThreads, kThreadLimits, *texts[kThreads], error);
    if (!threads) return result;
    o.threads = unsigned(*threads);
  }
  o.quiet = texts[kQuiet].has_value();
  result.action = ParsedArguments::Action::Run;
  return result;
}

const char* usageText() {
  return "Usage: tavrin-sim --percent LIST [options]\n"
         "\n"
         "Runs selection experiments: 100 organisms of 24 genes bred for 70 generations.\n"
         "--percent is required. One experiment prints the mean fitness of every generation\n"
         "as CSV (generation,mean_fitness). More than one (a sweep over percentages and seeds)\n"
         "prints a summary, one row per percentage and generation:\n"
         "  percent,generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max\n"
         "sd divides by runs - 1; ci95 is the 95 % interval of the mean from Student's t;\n"
         "sd and ci95 are empty when a percentage has a single run. Percentiles interpolate\n"
         "between the nearest ranks: with the n values sorted, the p-th lies at 0-based rank\n"
         "(n - 1) p, taken linearly between its neighbours (R's type 7, numpy's default).\n"
         "\n"
         "A LIST is a number, a range FIRST:LAST or FIRST:LAST:STEP (both ends included), or\n"
         "several of these joined by commas: 50, 0,10,50, 0:99, 0:99:5. No value may repeat.\n"
         "\n"
         "  --percent LIST    percentages of sexual reproduction, 0-99, as typed into Tavrin;\n"
         "                    each sets the cut to 3 + P/5, the mutation to 0 and the sexual\n"
         "                    share to P, unless the options below say otherwise\n"
         "  --seed S          generator seed, 0-65535; without --seed, --seeds or --replicates\n"
         "                    the seed is the low 16 bits of the tick count, as Tavrin does,\n"
         "                    and is then printed to stderr\n"
         "  --seeds LIST      seeds to run every percentage with; 'all' is 0:65535\n"
         "  --replicates N    N seeds counting up from --seed (0 by default)\n"
         "  --cut C           for every run: how many of the lowest-ranked individuals may not\n"
         "                    be parents, 0-99\n"
         "  --mutation M      for every run: chance in percent that a child's gene flips\n"
         "                    (-32768..32767; 0 or less never, 100 or more always)\n"
         "  --sexual X        for every run: chance in percent that a child has two parents\n"
         "                    (-32768..32767; 0 or less never, 100 or more always)\n"
         "  --runs FILE       also write every run's series to FILE as CSV in long form:\n"
         "                    percent,seed,generation,mean_fitness\n"
         "  --plot FILE       also draw the mean curve of each percentage over its p05-p95\n"
         "                    band; FILE ends in .svg or .png\n"
         "  --reach X         also tell how fast each percentage adapts: per percentage, how\n"
         "                    many runs have a mean fitness of at least X (0-1) in some\n"
         "                    generation 0-69, and the quartiles and median of the generation\n"
         "                    where those first do (empty when none does):\n"
         "                      "
         "percent,threshold,runs,reached,share,first_q1,first_median,first_q3\n"
         "                    This table follows the results on stdout after one empty line,\n"
         "                    or goes to the file of --reach-out.\n"
         "  --reach-out FILE  write the --reach table to FILE instead of stdout\n"
         "  --threads N       run on N threads (1-1024); every core by default. The output is\n"
         "                    the same whatever N is\n"
         "  --quiet           no progress bar (it is shown on stderr only when stderr is a\n"
         "                    terminal)\n"
         "  --version         the program's version\n"
         "  --help            this text\n"
         "\n"
         "A value may also follow the option after '=' (--percent=50). Each option may be given\n"
         "once. Files are written whole or not at all: an interrupted run leaves none behind.\n"
         "Bad arguments: one line on stderr, exit status 2, before anything runs. A failure to\n"
         "write: exit status 1.\n";
}

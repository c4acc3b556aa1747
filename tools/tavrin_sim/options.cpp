// Parsing and checking of tavrin-sim's options.
#include "options.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace {

struct IntegerOption {
  std::string_view name;
  long long low;
  long long high;
};

constexpr IntegerOption kPercent{"--percent", 0, 99};
constexpr IntegerOption kSeed{"--seed", 0, 65535};
constexpr IntegerOption kCut{"--cut", 0, 99};
constexpr IntegerOption kMutation{"--mutation", std::numeric_limits<int16_t>::min(),
                                  std::numeric_limits<int16_t>::max()};
constexpr IntegerOption kSexual{"--sexual", std::numeric_limits<int16_t>::min(),
                                std::numeric_limits<int16_t>::max()};
constexpr IntegerOption kOptions[] = {kPercent, kSeed, kCut, kMutation, kSexual};

// The value of an option, or an error naming the option and what is wrong with the text.
std::optional<long long> parseValue(const IntegerOption& option, std::string_view text,
                                    std::string& error) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, value);
  const bool allDigits = !text.empty() && last == end;
  if (status == std::errc::result_out_of_range && allDigits) {
    value = text.front() == '-' ? std::numeric_limits<long long>::min()
                                : std::numeric_limits<long long>::max();
  } else if (status != std::errc() || !allDigits) {
    error = std::string(option.name) + " needs a whole number, not '" + std::string(text) + "'";
    return std::nullopt;
  }
  if (value < option.low || value > option.high) {
    error = std::string(option.name) + " must lie between " + std::to_string(option.low) +
            " and " + std::to_string(option.high) + ", not " + std::string(text);
    return std::nullopt;
  }
  return value;
}

}  // namespace

ParsedArguments parseArguments(std::span<const char* const> args) {
  ParsedArguments result;
  std::optional<long long> values[std::size(kOptions)];

  for (size_t a = 0; a < args.size(); ++a) {
    std::string_view arg = args[a];
    if (arg == "--help" || arg == "-h") {
      result.action = ParsedArguments::Action::Help;
      return result;
    }
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    size_t k = 0;
    while (k < std::size(kOptions) && kOptions[k].name != name) ++k;
    if (k == std::size(kOptions)) {
      result.error = arg.starts_with("-") ? "unknown option '" + std::string(arg) + "'"
                                          : "unexpected argument '" + std::string(arg) + "'";
      return result;
    }
    std::string_view text;
    if (inlineValue) {
      text = *inlineValue;
    } else if (a + 1 < args.size()) {
      text = args[++a];
    } else {
      result.error = std::string(name) + " needs a value";
      return result;
    }
    values[k] = parseValue(kOptions[k], text, result.error);
    if (!values[k]) return result;
  }

  const auto& [percent, seed, cut, mutation, sexual] = values;
  if (!percent) {
    result.error = "--percent is required";
    return result;
  }
  SimOptions& options = result.options;
  options.percent = int16_t(*percent);
  options.seedGiven = seed.has_value();
  options.seed = uint16_t(seed.value_or(0));
  options.cut = int16_t(cut.value_or(3 + *percent / 5));
  options.mutation = int16_t(mutation.value_or(0));
  options.sexual = int16_t(sexual.value_or(*percent));
  result.action = ParsedArguments::Action::Run;
  return result;
}

const char* usageText() {
  return "Usage: tavrin-sim --percent P [--seed S] [--cut C] [--mutation M] [--sexual X]\n"
         "\n"
         "Runs one selection experiment: 100 organisms of 24 genes bred for 70 generations,\n"
         "and prints the mean fitness of every generation as CSV (generation,mean_fitness).\n"
         "\n"
         "  --percent P   percentage of sexual reproduction, 0-99, as typed into Tavrin;\n"
         "                it sets the cut to 3 + P/5, the mutation to 0 and the sexual share to P\n"
         "  --seed S      generator seed, 0-65535; by default the low 16 bits of the tick\n"
         "                count, as Tavrin does; the seed used is printed to stderr\n"
         "  --cut C       how many of the lowest-ranked individuals may not be parents, 0-99\n"
         "  --mutation M  chance in percent that a child's gene flips (-32768..32767;\n"
         "                0 or less never, 100 or more always)\n"
         "  --sexual X    chance in percent that a child has two parents (-32768..32767;\n"
         "                0 or less never, 100 or more always)\n"
         "  --help        this text\n"
         "\n"
         "A value may also follow the option after '=' (--percent=50).\n"
         "Bad arguments: one line on stderr, exit status 2.\n";
}

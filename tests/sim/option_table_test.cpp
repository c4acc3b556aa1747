// The option table against what is written of the options elsewhere: the parser holds every
// range at its ends, the man page describes each option with its range, the class page's
// fields take the same limits, the JSON the build writes lists the table, and tavrin-sim
// links nothing of the window layer.
#include "sweep/option_table.h"
#include "sweep/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "options.h"

namespace {

using sweep::OptionRule;
using sweep::ValueKind;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path sourceDir() {
  const char* dir = std::getenv("TAVRIN_SOURCE_DIR");
  return dir ? dir : "";
}

// The parse of --percent 0 with one more option and its value.
ParsedArguments parseWith(const OptionRule& rule, const std::string& value) {
  std::vector<std::string> args{"--percent", "0"};
  if (rule.name == "--percent") args.clear();
  // The cut must lie below the population: each end of one is taken with the other's
  // end that leaves parents.
  if (rule.name == "--cut") args.insert(args.end(), {"--population", "32767"});
  if (rule.name == "--population") args.insert(args.end(), {"--cut", "0"});
  args.push_back(std::string(rule.name));
  args.push_back(value);
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseArguments(argv);
}

TEST(OptionTable, ParserTakesEveryRangeToItsEndsAndNoFurther) {
  int checked = 0;
  for (const OptionRule& rule : sweep::optionTable()) {
    if (rule.kind != ValueKind::Whole && rule.kind != ValueKind::List) continue;
    for (const long long inside : {rule.low, rule.high}) {
      const ParsedArguments parsed = parseWith(rule, std::to_string(inside));
      EXPECT_EQ(parsed.action, ParsedArguments::Action::Run)
          << rule.name << " " << inside << ": " << parsed.error;
    }
    for (const long long outside : {rule.low - 1, rule.high + 1}) {
      const ParsedArguments parsed = parseWith(rule, std::to_string(outside));
      EXPECT_EQ(parsed.action, ParsedArguments::Action::Error) << rule.name << " " << outside;
      EXPECT_NE(parsed.error.find(std::string(rule.name) + " must lie between " +
                                  std::to_string(rule.low) + " and " + std::to_string(rule.high)),
                std::string::npos)
          << parsed.error;
    }
    ++checked;
  }
  EXPECT_GE(checked, 7);
  // A number too long for any integer is out of range, and named as it was written.
  for (const char* huge :
       {"99999999999999999999999", "9223372036854775808", "1:99999999999999999999"}) {
    const ParsedArguments parsed = parseWith(sweep::option(sweep::kGenerationsOption), huge);
    EXPECT_EQ(parsed.action, ParsedArguments::Action::Error) << huge;
    const std::string_view last =
        std::string_view(huge).substr(std::string_view(huge).rfind(':') + 1);
    EXPECT_NE(parsed.error.find("--generations must lie between 1 and 100000, not '" +
                                std::string(last) + "'"),
              std::string::npos)
        << parsed.error;
  }
  const OptionRule& reach = sweep::option(sweep::kReach);
  for (const char* inside : {"0", "1", "0.5"})
    EXPECT_EQ(parseWith(reach, inside).action, ParsedArguments::Action::Run) << inside;
  for (const char* outside : {"-0.001", "1.0001"})
    EXPECT_EQ(parseWith(reach, outside).action, ParsedArguments::Action::Error) << outside;
}

// Each entry of the man page's OPTIONS: from its .TP to the next, by the option it names.
std::map<std::string, std::string> manEntries(const std::string& man) {
  std::map<std::string, std::string> entries;
  const std::size_t options = man.find(".SH OPTIONS"), end = man.find(".SH", options + 1);
  std::istringstream lines(man.substr(options, end - options));
  std::string line, current;
  bool named = false;
  const std::regex head(R"(^\.B[IR]? \\-\\-((?:[a-z]|\\-)+)(.*)$)");
  for (std::smatch m; std::getline(lines, line);) {
    if (line == ".TP") {
      named = false;
      continue;
    }
    if (!named && std::regex_match(line, m, head)) {
      current = "--" + std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-");
      entries[current] = m[2].str() + "\n";
      named = true;
      continue;
    }
    if (named) entries[current] += line + "\n";
  }
  return entries;
}

// A number as the man page writes it: a minus as \-.
std::string manNumber(long long value) {
  return value < 0 ? "\\-" + std::to_string(-value) : std::to_string(value);
}

TEST(OptionTable, ManPageDescribesEveryOptionWithItsRange) {
  const std::string man = readFile(sourceDir() / "tools/tavrin_sim/tavrin-sim.1");
  ASSERT_FALSE(man.empty()) << "no man page under " << sourceDir();
  const std::map<std::string, std::string> entries = manEntries(man);
  std::vector<std::string> names;
  for (const OptionRule& rule : sweep::optionTable()) {
    names.emplace_back(rule.name);
    const auto entry = entries.find(std::string(rule.name));
    ASSERT_NE(entry, entries.end()) << rule.name << " has no entry in the man page";
    if (!rule.metavar.empty()) {
      EXPECT_EQ(entry->second.rfind(" \" " + std::string(rule.metavar) + "\"", 0), 0u)
          << rule.name << ": " << entry->second;
    }
    // Where --help tells the range, the man page tells it too.
    if (rule.help.find("{low}") != std::string_view::npos) {
      EXPECT_NE(entry->second.find(manNumber(rule.low)), std::string::npos)
          << rule.name << " " << rule.low << ": " << entry->second;
      EXPECT_NE(entry->second.find(manNumber(rule.high)), std::string::npos)
          << rule.name << " " << rule.high << ": " << entry->second;
    }
  }
  for (const auto& [name, text] : entries)
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << "the man page describes " << name << ", which the table does not have";
}

// The man page's account of merge names exactly the options the table lets merge take.
TEST(OptionTable, ManPageNamesTheOptionsMergeTakes) {
  const std::string man = readFile(sourceDir() / "tools/tavrin_sim/tavrin-sim.1");
  const std::size_t start = man.find(".SH POOLING"), end = man.find(".SH", start + 1);
  ASSERT_NE(start, std::string::npos) << "no POOLING section";
  const std::string pooling = man.substr(start, end - start);
  const std::string takes = pooling.substr(0, pooling.find("as a sweep does"));
  for (const OptionRule& rule : sweep::optionTable()) {
    std::string name;  // as roff writes it: each '-' as \-
    for (const char c : rule.name) name += c == '-' ? std::string("\\-") : std::string(1, c);
    const bool named = takes.find(".BR " + name + " ,\n") != std::string::npos ||
                       takes.find(".B " + name + "\n") != std::string::npos;
    EXPECT_EQ(named, sweep::pools(sweep::OptionIndex(&rule - sweep::optionTable().data())))
        << rule.name;
  }
}

// All the class page's scripts and its HTML, as one text: the limits may live in any of them.
std::string pageText() {
  std::string text;
  const std::filesystem::path dir = sourceDir() / "web/experiment";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension();
    if (ext == ".js" || ext == ".mjs" || ext == ".html") text += readFile(entry.path()) + "\n";
  }
  return text;
}

// The two numbers the pattern's groups catch, or fails naming what it looked for.
std::pair<long long, long long> limitsIn(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern)) || m.size() < 3) {
    ADD_FAILURE() << "the class page has no limits matching " << pattern;
    return {0, 0};
  }
  return {std::stoll(m[1]), std::stoll(m[2])};
}

TEST(OptionTable, ClassPageFieldsTakeTheTablesLimits) {
  const std::string page = pageText();
  ASSERT_FALSE(page.empty()) << "no class page under " << sourceDir();
  const std::string number = "(-?[0-9]+)";
  const auto range = [](sweep::OptionIndex i) {
    return std::pair{sweep::classRange(i).low, sweep::classRange(i).high};
  };
  EXPECT_EQ(limitsIn(page, "kPercentLow = " + number + ", kPercentHigh = " + number),
            range(sweep::kPercent));
  EXPECT_EQ(limitsIn(page, "Percentages lie between " + number + " and " + number),
            range(sweep::kPercent));
  EXPECT_EQ(limitsIn(page, "id=\"percents-hint\" class=\"hint\">" + number + "–" + number),
            range(sweep::kPercent));
  // Each field's limits in the form's table, and in its label where it has one.
  for (const auto& [field, label, index] :
       {std::tuple{"cut", "Cut", sweep::kCut}, std::tuple{"mutation", "", sweep::kMutation},
        std::tuple{"sexual", "", sweep::kSexual},
        std::tuple{"population", "Population", sweep::kPopulation},
        std::tuple{"genes", "Genes", sweep::kGenes},
        std::tuple{"generations", "Generations", sweep::kGenerationsOption}}) {
    EXPECT_EQ(limitsIn(page, std::string(field)
                                 .append(": \\{[^}]*low: ")
                                 .append(number)
                                 .append(", high: ")
                                 .append(number)),
              range(index))
        << field;
    if (*label) {
      EXPECT_EQ(
          limitsIn(
              page,
              std::string(label).append(" \\(").append(number).append("–").append(number).append(
                  "\\)")),
          range(index))
          << label;
    }
  }
  EXPECT_EQ(limitsIn(page, "value >= " + number + " && value <= " + number), range(sweep::kReach));
  EXPECT_EQ(limitsIn(page, "Fitness to reach \\(" + number + "–" + number + "\\)"),
            range(sweep::kReach));
  // The seed counts offered are counts --replicates takes, the largest of them every seed.
  const std::regex seeds("name=\"seeds\" value=\"([0-9]+)\"");
  long long largest = 0;
  int offered = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), seeds);
       it != std::sregex_iterator(); ++it, ++offered) {
    const long long count = std::stoll((*it)[1]);
    EXPECT_GE(count, sweep::option(sweep::kReplicates).low);
    EXPECT_LE(count, sweep::option(sweep::kReplicates).high);
    largest = std::max(largest, count);
  }
  EXPECT_GE(offered, 2);
  EXPECT_EQ(largest, sweep::option(sweep::kSeeds).high - sweep::option(sweep::kSeeds).low + 1);
}

TEST(OptionTable, TheBuildsJsonListsEveryOptionWithItsRange) {
  const std::string text = readFile(TAVRIN_OPTION_TABLE_JSON);
  ASSERT_FALSE(text.empty()) << TAVRIN_OPTION_TABLE_JSON;
  const sweep::Json json = sweep::parseJson(text);
  ASSERT_TRUE(json.is_object()) << text;
  const sweep::Json& options = json["options"];
  ASSERT_TRUE(options.is_array());
  ASSERT_EQ(options.size(), sweep::optionTable().size());
  int narrower = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionRule& rule = sweep::optionTable()[i];
    const sweep::Json& o = options[i];
    EXPECT_EQ(o.value("name", ""), rule.name);
    EXPECT_EQ(o.value("default", ""), rule.fallback);
    if (rule.kind == ValueKind::Whole || rule.kind == ValueKind::List) {
      EXPECT_EQ(o.value("kind", ""), rule.kind == ValueKind::List ? "list" : "whole");
      EXPECT_EQ(o.value("low", 0LL), rule.low) << rule.name;
      EXPECT_EQ(o.value("high", 0LL), rule.high) << rule.name;
      // The class page's range, where it is narrower, lies inside the tool's.
      const sweep::Range r = sweep::classRange(sweep::OptionIndex(i));
      EXPECT_LE(rule.low, r.low) << rule.name;
      EXPECT_LE(r.high, rule.high) << rule.name;
      EXPECT_LE(r.low, r.high) << rule.name;
      const bool narrows = r != sweep::Range{rule.low, rule.high};
      narrower += narrows;
      EXPECT_EQ(o.contains("class_low"), narrows) << rule.name;
      if (narrows) {
        EXPECT_EQ(o.value("class_low", -1LL), r.low) << rule.name;
        EXPECT_EQ(o.value("class_high", -1LL), r.high) << rule.name;
      }
    }
    if (rule.kind == ValueKind::Words) {
      ASSERT_TRUE(o["values"].is_array()) << rule.name;
      EXPECT_EQ(o["values"].size(), rule.words.size());
    }
  }
  // Mutation and the sexual share, 0-100 on the page.
  EXPECT_EQ(narrower, 2);
  EXPECT_EQ(sweep::classRange(sweep::kMutation), (sweep::Range{0, 100}));
}

// The command's output and stderr.
std::string commandOutput(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

TEST(TavrinSimLink, LinksNothingOfTheWindowLayer) {
  int status = -1;
  const std::string symbols = commandOutput("nm -C '" TAVRIN_SIM_EXE "'", status);
  ASSERT_EQ(status, 0) << symbols;
  // The tool's own symbols are there to be seen, so that an empty list cannot pass.
  ASSERT_NE(symbols.find("sweep::run("), std::string::npos) << symbols.substr(0, 2000);
  for (const char* layer : {"tavrin::platform", "GetTickCount", "CreateWindow", "DefWindowProc",
                            "BeginPaint", "GlobalAlloc", "_lopen"})
    EXPECT_EQ(symbols.find(layer), std::string::npos) << layer;
}

}  // namespace

// libFuzzer target for tavrin-sim's argument parsing: the input is the arguments, separated
// by NUL bytes. Whatever they are, the parser names one problem in one line, or hands on a
// sweep whose every value lies within the option table's ranges and whose every condition
// can run (no cut that leaves no parent), and whose recorded command asks for it again. A
// first argument "merge" gives the rest to merge's parser, which names one problem in one
// line, or hands on folders to read and outputs no two of which are the same file.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "options.h"
#include "sweep/option_table.h"
#include "sweep/package.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

bool within(long long value, sweep::OptionIndex i) {
  return value >= sweep::option(i).low && value <= sweep::option(i).high;
}

void checkMerge(const ParsedMerge& merge) {
  if (merge.action == ParsedArguments::Action::Error) {
    require(!merge.error.empty() && merge.error.find('\n') == std::string::npos);
    for (const char c : merge.error) require(c != '\x1b');
    return;
  }
  if (merge.action != ParsedArguments::Action::Run) return;
  const MergeOptions& o = merge.options;
  require(!o.folders.empty());
  if (o.reach) require(*o.reach >= 0 && *o.reach <= 1);
  require(o.threads == 0 || within(o.threads, sweep::kThreads));
  // --missing only lists: it writes nothing.
  if (o.missing)
    require(o.runsPath.empty() && o.plotPath.empty() && o.plotEndPath.empty() &&
            o.reachPath.empty() && o.packagePath.empty() && !o.reach && o.threads == 0);
  std::vector<std::string> files;
  for (const std::string* path : {&o.runsPath, &o.plotPath, &o.plotEndPath, &o.reachPath})
    if (!path->empty()) files.push_back(*path);
  require(std::set<std::string>(files.begin(), files.end()).size() == files.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += char(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  if (args.front() == "merge") {
    checkMerge(parseMergeArguments(std::span(argv).subspan(1)));
    return 0;
  }
  const ParsedArguments parsed = parseArguments(argv);
  switch (parsed.action) {
    case ParsedArguments::Action::Error:
      require(!parsed.error.empty() && parsed.error.find('\n') == std::string::npos);
      for (const char c : parsed.error) require(c != '\x1b');
      break;
    case ParsedArguments::Action::Run: {
      const SimOptions& o = parsed.options;
      if (!o.designPath.empty()) {
        // The rows give the percentages; what is given beside them, one value each.
        require(o.grid.percents.empty());
        for (const sweep::Grid::Axis& axis : o.grid.axes) require(axis.values.size() <= 1);
        for (const uint16_t s : o.seeds) require(within(s, sweep::kSeed));
        break;
      }
      require(!o.grid.percents.empty());
      const std::set<int16_t> distinct(o.grid.percents.begin(), o.grid.percents.end());
      require(distinct.size() == o.grid.percents.size());
      for (const int16_t p : o.grid.percents) require(within(p, sweep::kPercent));
      for (const uint16_t s : o.seeds) require(within(s, sweep::kSeed));
      std::size_t expected = o.grid.percents.size();
      for (const sweep::Grid::Axis& axis : o.grid.axes) {
        const std::set<int32_t> values(axis.values.begin(), axis.values.end());
        require(values.size() == axis.values.size());
        if (!axis.values.empty()) expected *= axis.values.size();
      }
      require(conditionCount(o.grid) == expected);
      // Lists may cross into billions of conditions; those are refused later by memory.
      if (expected > 20000) break;
      const std::vector<sweep::Condition> conditions = sweep::conditionsOf(o.grid);
      require(conditions.size() == expected);
      for (const sweep::Condition& c : conditions) {
        require(within(c.model.cut, sweep::kCut));
        require(within(c.model.mutation, sweep::kMutation));
        require(within(c.model.sexual, sweep::kSexual));
        require(within(c.model.population, sweep::kPopulation));
        require(within(c.model.genes, sweep::kGenes));
        require(within(c.model.generations, sweep::kGenerationsOption));
        require(within(int(c.model.fitness), sweep::kFitness));
        require(within(int(c.model.crossover), sweep::kCrossover));
        require(sweep::whyNot(c).empty());
      }
      // The files a package names from these settings stay in its folder.
      if (!o.seeds.empty() && !conditions.empty())
        for (const char* kind : {"summary", "reach", "plot-end"}) {
          const std::string name = sweep::fileName(kind, conditions, o.seeds, o.reach, "csv");
          require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
        }
      if (o.reach) require(*o.reach >= 0 && *o.reach <= 1);
      // A shard is a part of a sweep of given seeds, written only into its package.
      if (o.shard)
        require(o.shard->index < o.shard->count && !o.seeds.empty() && !o.packagePath.empty() &&
                o.runsPath.empty() && o.plotPath.empty() && o.plotEndPath.empty() &&
                o.reachPath.empty());
      require(o.threads == 0 || within(o.threads, sweep::kThreads));
      // The command as the pictures and the descriptor record it: one line of printable
      // plain words, in JSON as a string without raw controls, that asks for the same sweep
      // when parsed back.
      if (o.seeds.empty()) break;
      const std::string command = sweep::commandOf(conditions, o.seeds, o.reach);
      for (const char c : command) require(static_cast<unsigned char>(c) > 0x20 || c == ' ');
      for (const char c : command) require(c != 0x7f && c != '\'');
      const std::string json = sweep::jsonText(sweep::Json(command));
      require(json.size() >= 3 && json.front() == '"' && json.substr(json.size() - 2) == "\"\n");
      std::vector<std::string> words(1);
      for (const char c : command.substr(command.find(' ') + 1)) {
        if (c == ' ')
          words.emplace_back();
        else
          words.back() += c;
      }
      std::vector<const char*> again;
      for (const std::string& w : words) again.push_back(w.c_str());
      const ParsedArguments back = parseArguments(again);
      require(back.action == ParsedArguments::Action::Run);
      require(back.options.seeds == o.seeds && back.options.reach == o.reach);
      const std::vector<sweep::Condition> backConditions = sweep::conditionsOf(back.options.grid);
      require(backConditions.size() == conditions.size());
      for (std::size_t i = 0; i < conditions.size(); ++i) {
        const sweep::Condition &a = conditions[i], &b = backConditions[i];
        require(a.percent == b.percent && a.cutGiven == b.cutGiven && a.columns == b.columns);
        for (int k = 0; k < sweep::kModelSettingCount; ++k)
          require(sweep::valueOf(a.model, sweep::ModelSetting(k)) ==
                  sweep::valueOf(b.model, sweep::ModelSetting(k)));
      }
      require(sweep::commandOf(backConditions, back.options.seeds, back.options.reach) == command);
      break;
    }
    case ParsedArguments::Action::Help:
    case ParsedArguments::Action::Version: break;
  }
  return 0;
}

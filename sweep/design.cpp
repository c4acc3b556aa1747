// Reading a design: the CSV's fields, then each row's values through the option table.
#include "sweep/design.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "sweep/csv.h"
#include "sweep/option_table.h"

namespace sweep {
namespace {

// The fields of each line; false with the line in error when a quote is not closed or a
// field has text outside its quotes.
bool splitCsv(std::string_view text, std::vector<std::vector<std::string>>& lines,
              std::size_t& badLine) {
  // A UTF-8 byte order mark would otherwise become part of the first column's name, which would
  // then match no column.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t i = 0, line = 1;
  // A line end at the very end of the text adds no line, while a blank line before that becomes a
  // line of one empty field.
  while (i < text.size()) {
    std::vector<std::string> fields;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        // An unclosed quote swallows the rest of the text, so the error names the line where it
        // opened, not the last one.
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            badLine = opened;
            return false;
          }
          if (text[i] == '"') {
            // A doubled quote stands for one quote and keeps the field open: "a""b" reads as a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
        // Only a comma, a line end or the end of the text may follow the closing quote. A carriage
        // return counts as a line end only before a line feed.
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          badLine = line;
          return false;
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
               !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          if (text[i] == '"') {
            badLine = line;
            return false;
          }
          field += text[i++];
        }
      }
      fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // A carriage return here has a line feed after it, since both kinds of field stop at no
      // other; the pair is consumed as one line end.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      break;
    }
    lines.push_back(std::move(fields));
    ++line;
  }
  return true;
}

struct Column {
  OptionIndex option;
  std::optional<ModelSetting> setting;  // empty for percent and seeds
};

// The match is exact. percent and seeds are no model settings, so they are matched by hand before
// the table is searched for the rest.
std::optional<Column> columnNamed(std::string_view name) {
  if (name == "percent") return Column{kPercent, {}};
  if (name == "seeds") return Column{kSeeds, {}};
  for (std::size_t k = 0; k < kOptionCount; ++k) {
    const OptionRule& rule = optionTable()[k];
    if (rule.setting && name == columnOf(*rule.setting))
      return Column{OptionIndex(k), rule.setting};
  }
  return std::nullopt;
}

std::string_view optionOf(ModelSetting setting) {
  // An option without a setting compares unequal to every setting and is passed over.
  for (const OptionRule& rule : optionTable())
    if (rule.setting == setting) return rule.name;
  return {};
}

// What tells two rows' runs apart.
std::array<int32_t, 1 + kModelSettingCount> keyOf(const Condition& c) {
  std::array<int32_t, 1 + kModelSettingCount> key{c.percent};
  for (int k = 0; k < kModelSettingCount; ++k)
    key[std::size_t(k) + 1] = valueOf(c.model, ModelSetting(k));
  return key;
}

// Written out by hand, so it has to follow kColumns when a setting is added or renamed.
constexpr std::string_view kColumnsText =
    "percent, cut, mutation, sexual, population, genes, generations, fitness, crossover and "
    "seeds";

// Rows count from 1 after the header. A quoted field may span lines, so a row's number can differ
// from its line in the file.
std::string rowText(std::size_t row) { return "design row " + std::to_string(row); }

}  // namespace

// Works in order: split the text, check the header against the fixed options, then build and check
// one condition per row. The first problem ends it with error set and no design.
std::optional<Design> readDesign(std::string_view csv, const Grid& fixed, std::string& error) {
  std::vector<std::vector<std::string>> lines;
  std::size_t badLine = 0;
  if (!splitCsv(csv, lines, badLine)) {
    error = "the design's line " + std::to_string(badLine) +
            " has a quote that is not closed or text beside a quoted field";
    return std::nullopt;
  }
  if (lines.empty()) {
    error = "the design is empty: it needs a header (percent and other columns) and rows";
    return std::nullopt;
  }
  Design design;
  std::vector<Column> columns;
  for (const std::string& name : lines[0]) {
    const std::optional<Column> column = columnNamed(name);
    if (!column) {
      error = "the design has a column " + sweep::quoted(name) + "; its columns may be " +
              std::string(kColumnsText);
      return std::nullopt;
    }
    if (std::find(design.columns.begin(), design.columns.end(), name) != design.columns.end()) {
      error = "the design has two columns " + sweep::quoted(name);
      return std::nullopt;
    }
    // For percent and seeds the column's setting is empty and equals no axis, so only model
    // settings can clash here.
    for (const Grid::Axis& axis : fixed.axes)
      if (column->setting == axis.setting && !axis.values.empty()) {
        error = std::string(option(column->option).name) +
                " is given beside the design, which has it as a column; give it once";
        return std::nullopt;
      }
    design.columns.push_back(name);
    columns.push_back(*column);
  }
  if (std::none_of(columns.begin(), columns.end(),
                   [](const Column& c) { return c.option == kPercent; })) {
    error = "the design has no percent column: each row needs its percentage";
    return std::nullopt;
  }
  // Every setting in the header gets a column, even if its value never changes between rows. As a
  // bit mask it keeps the settings' own order, not the header's.
  uint16_t keyColumns = 0;
  for (const Column& c : columns)
    if (c.setting) keyColumns |= uint16_t(1u << int(*c.setting));
  for (const Grid::Axis& axis : fixed.axes)
    if (axis.values.size() > 1) {
      error = std::string(optionOf(axis.setting)) +
              " takes one value beside a design; a design's rows list the conditions";
      return std::nullopt;
    }
  std::map<std::array<int32_t, 1 + kModelSettingCount>, std::size_t> rowOf;

  for (std::size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string>& cells = lines[row];
    // Checked before the field count, because in a design with percent as its only column an empty
    // line would have the right count.
    if (cells.size() == 1 && cells[0].empty()) {
      error = rowText(row) + " is empty";
      return std::nullopt;
    }
    if (cells.size() != columns.size()) {
      error = rowText(row) + " has " + std::to_string(cells.size()) + " fields, not the " +
              std::to_string(columns.size()) + " of the header";
      return std::nullopt;
    }
    std::optional<long long> percent;
    std::vector<std::pair<ModelSetting, long long>> values;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const OptionRule& rule = option(columns[k].option);
      // An empty cell of a setting leaves the row to the rule, as an option not given does.
      if (columns[k].setting && cells[k].empty()) continue;
      std::string why;
      std::optional<std::vector<long long>> parsed = rule.kind == ValueKind::Words
                                                         ? parseWords(rule, cells[k], why)
                                                         : parseList(rule, cells[k], why);
      if (!parsed) {
        error = rowText(row) + ": " + why;
        return std::nullopt;
      }
      if (columns[k].option == kSeeds) {
        std::vector<uint16_t> seeds(parsed->begin(), parsed->end());
        // The first row sets the seeds and later rows must parse to the same list.
        if (design.seeds && *design.seeds != seeds) {
          error = rowText(row) +
                  " has other seeds than row 1: every row of a design runs the "
                  "same seeds";
          return std::nullopt;
        }
        design.seeds = std::move(seeds);
        // Skips the one-value check below: seeds is the one column whose cell may hold a list.
        continue;
      }
      if (parsed->size() != 1) {
        error = rowText(row) + ": " + design.columns[k] + " takes one value in a design, not " +
                sweep::quoted(cells[k]);
        return std::nullopt;
      }
      if (columns[k].option == kPercent)
        percent = parsed->front();
      else
        values.emplace_back(*columns[k].setting, parsed->front());
    }
    // percent is set by now: its column is required, its cell is not skipped when empty, and any
    // parse that does not give exactly one value has returned above.
    Condition c = plotCondition(int16_t(*percent));
    c.columns = keyColumns;
    // Fixed options and the row's cells cannot set the same setting, as the header check refused
    // that. cutGiven stays false when neither gives a cut, so whyNot then words a bad cut by its
    // percentage.
    for (const Grid::Axis& axis : fixed.axes)
      if (!axis.values.empty()) {
        setValue(c.model, axis.setting, axis.values.front());
        if (axis.setting == ModelSetting::Cut) c.cutGiven = true;
      }
    for (const auto& [setting, value] : values) {
      setValue(c.model, setting, int32_t(value));
      if (setting == ModelSetting::Cut) c.cutGiven = true;
    }
    if (const std::string why = whyNot(c); !why.empty()) {
      error = rowText(row) + ": " + why;
      return std::nullopt;
    }
    // Keys compare the final values, so a row that leaves a setting empty repeats one that spells
    // out the same value. emplace keeps the earlier row, which the message names.
    if (const auto [at, added] = rowOf.emplace(keyOf(c), row); !added) {
      error = rowText(row) + " is the condition of row " + std::to_string(at->second) + " again";
      return std::nullopt;
    }
    design.conditions.push_back(c);
  }
  if (design.conditions.empty()) {
    error = "the design has a header but no rows";
    return std::nullopt;
  }
  return design;
}

std::optional<Design> readDesignFile(const std::string& path, const Grid& fixed,
                                     std::string& error) {
  // Binary mode hands line ends to splitCsv unchanged and makes the size limit count the file's
  // own bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the design " + sweep::quoted(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // One byte more than the limit is asked for: if it arrives, the file is too large, and no more
  // of it needs reading.
  std::string text(kMaxDesignBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // Only bad() means failure here: a file shorter than the buffer also sets the fail bit, which is
  // the usual case.
  if (in.bad()) {
    error = "cannot read the design " + sweep::quoted(path) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kMaxDesignBytes) {
    error = "the design " + sweep::quoted(path) + " is larger than " +
            std::to_string(kMaxDesignBytes >> 20) + " MB";
    return std::nullopt;
  }
  return readDesign(text, fixed, error);
}

// The header comes from the first condition alone, so all conditions must share the same columns,
// as those of one design do. An empty list gives the header percent.
std::string designTable(std::span<const Condition> conditions) {
  std::string out = conditionColumns(conditions.empty() ? 0 : conditions[0].columns) + "\n";
  for (const Condition& c : conditions) {
    appendConditionKey(out, c);
    out += '\n';
  }
  return out;
}

}  // namespace sweep

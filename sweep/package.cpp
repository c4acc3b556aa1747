// Names from settings, the settings in words, SHA-256 through nettle and the descriptor's
// JSON.
#include "sweep/package.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "sweep/csv.h"
#include "sweep/means.h"

namespace sweep {
namespace {

// Turns a sweep's conditions, seeds and reach threshold into the texts that identify it: file
// names, a settings sentence, a shell command and the JSON descriptor. Names, settings and command
// start from differingSettings, which drops each setting that follows plotCondition's rule
// throughout, so a plain sweep stays short. compressedValues folds number lists into ranges for
// file names, and listText rewrites its result for people and the command line. packageFileOf
// records a file's format, size, hash and columns; packageDescriptor passes such records to
// resourceOf and adds settings, command and options. Sha256 objects alone keep state between
// calls.
bool followsRule(const Condition& c, ModelSetting s) {
  const Condition rule = plotCondition(c.percent);
  // A cut marked as given counts as a departure even when it equals the rule's value, so it still
  // appears in names and commands.
  if (s == ModelSetting::Cut && c.cutGiven) return false;
  return valueOf(c.model, s) == valueOf(rule.model, s);
}

// Stores the value in an otherwise default Model and lets appendSettingValue write it, so a bare
// integer gets the same wording as a setting inside a condition's model.
std::string valueText(ModelSetting s, int32_t value) {
  Model m;
  setValue(m, s, value);
  std::string out;
  appendSettingValue(out, s, m);
  return out;
}

}  // namespace

// Starts from the file-name form and swaps its signs: -10, 0, 10 arrive as m10-10-10 and leave as
// -10:10:10. Each character is replaced once in a single pass; with separate passes the new minus
// could become a colon.
std::string listText(std::span<const long long> values) {
  std::string out = compressedValues(values);
  for (char& c : out) c = c == '-' ? ':' : c == '_' ? ',' : c == 'm' ? '-' : c;
  return out;
}

// Picks the settings that leave the rule but have one value across the whole sweep, so they can be
// stated once as column name and value. Settings with several values are left out.
std::vector<std::string> heldSettings(std::span<const Condition> conditions) {
  std::vector<std::string> out;
  for (const auto& [setting, values] : differingSettings(conditions))
    if (values.size() == 1)
      out.push_back(std::string(columnOf(setting)) + " " + valueText(setting, values[0]));
  return out;
}

// Writes runs of equal upward steps as start-end-step and joins the pieces with underscores: 0,
// 20, 40, 60 gives 0-60-20 and 1, 2, 3, 5 gives 1-3_5. Order and repeats are kept: 3, 3 gives 3_3,
// and falling values are written one by one.
std::string compressedValues(std::span<const long long> values) {
  std::string out;
  // A leading m stands for the minus sign, since the hyphen already separates the parts of a
  // range.
  const auto number = [](long long v) {
    return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
  };
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i + 1;
    // The last value has no successor, so its step is 0 and it is written alone. A step of 0 also
    // keeps values[j] from being read when j is past the end.
    const long long step = j < values.size() ? values[j] - values[i] : 0;
    if (step > 0)
      while (j + 1 < values.size() && values[j + 1] - values[j] == step) ++j;
    const std::size_t length = j - i + 1;
    if (!out.empty()) out += '_';
    // A range needs three values, or two that are one apart: 1, 2 gives 1-2, but 5, 10 gives 5_10,
    // as 5-10-5 would be longer.
    if (step > 0 && j < values.size() && (length >= 3 || (step == 1 && length == 2))) {
      out += number(values[i]) + "-" + number(values[j]);
      if (step != 1) out += "-" + std::to_string(step);
      i = j + 1;
    } else {
      // Just one value is consumed, though the scan may have matched two, so the second can open a
      // run of its own: 1, 3, 4, 5 gives 1_3-5.
      out += number(values[i]);
      ++i;
    }
  }
  return out;
}

// Lists the settings that leave the rule in at least one condition, in ModelSetting order, with
// their distinct values in order of first use. Conditions that do follow the rule contribute their
// values too. With no conditions the test holds for each setting and the result is empty.
std::vector<std::pair<ModelSetting, std::vector<int32_t>>> differingSettings(
    std::span<const Condition> conditions) {
  std::vector<std::pair<ModelSetting, std::vector<int32_t>>> out;
  for (int k = 0; k < kModelSettingCount; ++k) {
    const auto s = ModelSetting(k);
    if (std::all_of(conditions.begin(), conditions.end(),
                    [&](const Condition& c) { return followsRule(c, s); }))
      continue;
    // A grid may hold 100,000 values of a setting: those seen are looked up, not searched.
    std::vector<int32_t> values;
    std::unordered_set<int32_t> seen;
    // insert tells whether the value is new, so one call both tests and records it, while the
    // vector keeps the order of first use.
    for (const Condition& c : conditions)
      if (const int32_t v = valueOf(c.model, s); seen.insert(v).second) values.push_back(v);
    out.emplace_back(s, std::move(values));
  }
  return out;
}

// Builds the part of a name that tells sweeps apart: percentages, settings that leave the rule,
// seeds. Percentages 0, 10, 20 under the rule with seeds 1 to 100 give p0-20-10-seeds1-100. Values
// stay in input order, so reordering the conditions can change the name.
std::string nameStem(std::span<const Condition> conditions, std::span<const uint16_t> seeds) {
  std::vector<long long> percents;
  // Conditions may share a percentage and differ in another setting, so each percentage is kept
  // once, at its first use.
  for (const Condition& c : conditions)
    if (std::find(percents.begin(), percents.end(), c.percent) == percents.end())
      percents.push_back(c.percent);
  std::string out = "p" + compressedValues(percents);
  for (const auto& [setting, values] : differingSettings(conditions)) {
    out += std::string("-") + columnOf(setting);
    // These two settings are written as words, so their values are joined as they are; the others
    // are numbers that compressedValues can fold.
    if (setting == ModelSetting::Fitness || setting == ModelSetting::Crossover) {
      for (std::size_t i = 0; i < values.size(); ++i)
        (out += i ? "_" : "") += valueText(setting, values[i]);
    } else {
      const std::vector<long long> wide(values.begin(), values.end());
      out += compressedValues(wide);
    }
  }
  const std::vector<long long> wide(seeds.begin(), seeds.end());
  // Up to 40 characters the ranges stay readable in the name. Beyond that the hash covers the raw
  // 16-bit seeds in their given order, so the same seeds in another order give another name: 500
  // scattered seeds become 500x and 12 hex digits.
  std::string seedText = compressedValues(wide);
  // Scattered seeds would make a name no file system takes: their count and hash instead.
  if (seedText.size() > 40)
    seedText =
        std::to_string(seeds.size()) + "x" +
        sha256Hex({reinterpret_cast<const char*>(seeds.data()), seeds.size() * 2}).substr(0, 12);
  return out + "-seeds" + seedText;
}

// The threshold enters the name only for the kinds reach and plot-end. Two thresholds over one
// sweep can thus give separate files of these kinds, while the other kinds keep their names.
std::string fileName(std::string_view kind, std::span<const Condition> conditions,
                     std::span<const uint16_t> seeds, std::optional<double> reach,
                     std::string_view extension) {
  std::string out = "tavrin-" + std::string(kind) + "-" + nameStem(conditions, seeds);
  if (reach && (kind == "reach" || kind == "plot-end")) {
    out += "-reach";
    appendNumber(out, *reach);
  }
  return out + "." + std::string(extension);
}

// Without a design the name is empty, so a caller has to test for that before using it as a path.
std::string designFileName(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                           bool design) {
  return design ? fileName("design", conditions, seeds, {}, "csv") : std::string();
}

// Says in words what nameStem packs into a name, with the same choice and order of settings but
// listText's colons and commas. Percentages 0, 10, 20 open the text as sexual % 0:20:10; the seed
// count and seeds follow the settings, then the threshold if there is one.
std::string settingsText(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                         std::optional<double> reach) {
  std::vector<long long> percents;
  for (const Condition& c : conditions)
    if (std::find(percents.begin(), percents.end(), c.percent) == percents.end())
      percents.push_back(c.percent);
  std::string out = "sexual % " + listText(percents);
  for (const auto& [setting, values] : differingSettings(conditions)) {
    out += std::string(", ") + columnOf(setting) + " ";
    if (setting == ModelSetting::Fitness || setting == ModelSetting::Crossover) {
      for (std::size_t i = 0; i < values.size(); ++i)
        (out += i ? "," : "") += valueText(setting, values[i]);
    } else {
      const std::vector<long long> wide(values.begin(), values.end());
      out += listText(wide);
    }
  }
  const std::vector<long long> wide(seeds.begin(), seeds.end());
  out += ", " + countText(seeds.size()) + (seeds.size() == 1 ? " seed " : " seeds ");
  // Seeds are spelled out when there are at most 64 or when they fold to 40 characters or fewer. A
  // thousand consecutive seeds fit as 1:1000, while 65 scattered ones become (listed).
  out += seeds.size() <= 64 || compressedValues(wide).size() <= 40 ? listText(wide) : "(listed)";
  if (reach) {
    out += ", reach ";
    appendNumber(out, *reach);
  }
  return out;
}

namespace {

// The shortest decimal text that reads back as the same double, for a value the command
// hands back to the parser.
std::string exactNumber(double value) {
  // Seventeen significant digits with sign, point and exponent take at most 24 characters, so 32
  // hold the text and its terminator.
  char text[32];
  // Adds a digit until strtod returns the same value: for 0.95 one digit gives 0.9, which fails,
  // and two give 0.95. Seventeen digits are enough for a finite double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace

// Rebuilds a command line for the sweep: the percentages or the design file, then the settings,
// the seeds and the threshold. Settings that follow the rule are left out, so the command relies
// on the program applying the same rule.
std::string commandOf(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                      std::optional<double> reach, std::string_view design) {
  std::vector<long long> percents;
  for (const Condition& c : conditions)
    if (std::find(percents.begin(), percents.end(), c.percent) == percents.end())
      percents.push_back(c.percent);
  std::vector<std::string> words{"tavrin-sim", "--percent", listText(percents)};
  // A design's rows give the percentages and its columns; the rest all rows share.
  const uint16_t designColumns = design.empty() || conditions.empty() ? 0 : conditions[0].columns;
  if (!design.empty()) words = {"tavrin-sim", "--design", std::string(design)};
  for (const auto& [setting, values] : differingSettings(conditions)) {
    // Bit int(setting) of the mask marks a setting that the design has as a column. With mask 5,
    // binary 101, settings 0 and 2 get no option, since the rows already carry their values.
    if (designColumns >> int(setting) & 1) continue;
    words.push_back(std::string("--") + columnOf(setting));
    std::string list;
    if (setting == ModelSetting::Fitness || setting == ModelSetting::Crossover) {
      for (std::size_t i = 0; i < values.size(); ++i)
        (list += i ? "," : "") += valueText(setting, values[i]);
    } else {
      const std::vector<long long> wide(values.begin(), values.end());
      list = listText(wide);
    }
    words.push_back(std::move(list));
  }
  // One seed gets --seed and several get --seeds with folded ranges; an empty list adds neither
  // option.
  if (seeds.size() == 1) {
    words.insert(words.end(), {"--seed", std::to_string(seeds.front())});
  } else if (!seeds.empty()) {
    const std::vector<long long> wide(seeds.begin(), seeds.end());
    words.insert(words.end(), {"--seeds", listText(wide)});
  }
  if (reach) words.insert(words.end(), {"--reach", exactNumber(*reach)});
  return shellQuoted(words);
}

// Fills the texts of both pictures from one sweep. The per-generation plot gets no threshold in
// its title or command, which matches fileName leaving it out of plot names; the end plot gets it
// in both. The held settings do not depend on the threshold, so one result serves both.
void describePictures(PlotData& plot, EndData& end, std::span<const Condition> conditions,
                      std::span<const uint16_t> seeds, std::optional<double> reach,
                      std::string_view design) {
  const std::string curves = settingsText(conditions, seeds, std::nullopt);
  plot.title = "Mean Fitness per generation: " + curves;
  plot.description = "Settings: " + curves + ".";
  plot.command = commandOf(conditions, seeds, std::nullopt, design);
  plot.held = heldSettings(conditions);
  end.held = plot.held;
  const std::string settings = settingsText(conditions, seeds, reach);
  end.title = "Mean Fitness at the last generation against the sexual %: " + settings;
  end.description = "Settings: " + settings + ".";
  end.command = commandOf(conditions, seeds, reach, design);
}

// Joins the arguments with spaces and quotes those a shell could split or alter. Bytes that are
// not printable text use the $'...' form, so a command that contains them needs a shell that knows
// it, such as bash or zsh.
std::string shellQuoted(std::span<const std::string> argv) {
  std::string out;
  for (const std::string& arg : argv) {
    if (!out.empty()) out += ' ';
    // An empty argument must fail this test: unquoted it would vanish from the command, so it goes
    // on and becomes a bare pair of quotes.
    const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("-_./:=,+%@").find(c) != std::string_view::npos;
    });
    if (plain) {
      out += arg;
      continue;
    }
    // Printable UTF-8 goes in single quotes; anything else as $'\xNN' pieces beside them.
    std::string quoted = "'";
    bool open = true;
    for (std::size_t i = 0; i < arg.size();) {
      const auto b = (unsigned char)arg[i];
      // The first byte gives the length of a UTF-8 sequence. Continuation bytes 80 to BF, and C0,
      // C1 and F5 upwards, cannot start one, so they get 0 and are written as hex.
      std::size_t length = b < 0x80                 ? 1
                           : b >= 0xC2 && b <= 0xDF ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
      // The sequence must end inside the argument, and control bytes are refused here so that they
      // go out as hex: a newline between a and b gives 'a'$'\x0a''b'.
      bool valid = length > 0 && i + length <= arg.size() && !(b < 0x20 || b == 0x7F);
      // Following bytes need the top bits 10. If one lacks them, just the first byte is written as
      // hex and the scan resumes at the next, so a broken sequence does not swallow the text after
      // it.
      for (std::size_t k = 1; valid && k < length; ++k)
        valid = ((unsigned char)arg[i + k] & 0xC0) == 0x80;
      if (valid && b == '\'') {
        // Nothing can be escaped within single quotes, so the string is closed, the quote written
        // with a backslash and the string reopened: it's becomes 'it'\''s'. After a hex piece the
        // string is already closed, so the backslash form and a new opening are enough.
        quoted += open ? "'\\''" : "\\'";
        if (!open) quoted += "'", open = true;
        ++i;
      } else if (valid) {
        if (!open) quoted += "'", open = true;
        quoted.append(arg, i, length);
        i += length;
      } else {
        // The dollar form works only outside single quotes, so an open string is closed first. The
        // piece's own closing quote keeps a following digit from being read as part of the hex
        // number.
        if (open) quoted += "'", open = false;
        char hex[8];
        std::snprintf(hex, sizeof hex, "$'\\x%02x'", b);
        quoted += hex;
        ++i;
      }
    }
    if (open) quoted += "'";
    out += quoted;
  }
  return out;
}

// state_ is raw storage that holds nettle's context; the assertion stops the build if the context
// outgrows it.
Sha256::Sha256() {
  static_assert(sizeof(sha256_ctx) <= sizeof(state_));
  sha256_init(reinterpret_cast<sha256_ctx*>(state_));
}

// Can be called repeatedly: the digest is that of the pieces joined in call order, wherever the
// data is split.
void Sha256::update(std::string_view bytes) {
  sha256_update(reinterpret_cast<sha256_ctx*>(state_), bytes.size(),
                reinterpret_cast<const uint8_t*>(bytes.data()));
}

// Ends the calculation: nettle resets the context as it hands out the digest, so a second call
// does not repeat the result but hashes what was added since. The text is 64 lowercase hex digits.
std::string Sha256::hex() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(reinterpret_cast<sha256_ctx*>(state_), sizeof digest, digest);
  std::string out;
  for (const uint8_t b : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.hex();
}

namespace {

// The views own nothing, so they must point at text that outlives the table, as the string
// literals below do.
struct ColumnMeaning {
  std::string_view name, type, description, unit;
};

constexpr std::string_view kFitnessUnit = "mean fitness (0-1)";
// resourceOf looks up CSV header names here by exact match. A new CSV column needs a row, or the
// descriptor calls it a string without a description; an empty unit leaves the unit key out.
constexpr ColumnMeaning kColumns[] = {
    {"percent", "integer", "the sexual percentage as typed into Tavrin: the row's key", "%"},
    {"cut", "integer", "how many of the lowest-ranked individuals may not be parents",
     "individuals"},
    {"mutation", "integer", "chance that a child's gene flips", "%"},
    {"sexual", "integer", "chance that a child has two parents", "%"},
    {"population", "integer", "individuals per generation", "individuals"},
    {"genes", "integer", "genes per individual", "genes"},
    {"generations", "integer", "generations recorded per run", "generations"},
    {"fitness", "string", "value: gene k worth 2^k over 2^L; ones: the share of genes that are 1",
     ""},
    {"crossover", "string",
     "half: the first half of the genes from one parent; uniform: each gene by a draw", ""},
    {"seed", "integer", "the generator's seed of the run", ""},
    {"generation", "integer", "the generation, from 0", "generations"},
    {"mean_fitness", "number", "the population's mean fitness in that generation", kFitnessUnit},
    {"runs", "integer", "runs summarised (one per seed)", "runs"},
    {"mean", "number", "mean over the runs of the population's mean fitness", kFitnessUnit},
    {"sd", "number", "sample standard deviation over the runs (divides by runs - 1)", kFitnessUnit},
    {"ci95_low", "number", "lower end of the 95 % interval of the mean (Student's t)",
     kFitnessUnit},
    {"ci95_high", "number", "upper end of the 95 % interval of the mean (Student's t)",
     kFitnessUnit},
    {"p05", "number", "5th percentile over the runs (R's type 7)", kFitnessUnit},
    {"median", "number", "median over the runs", kFitnessUnit},
    {"p95", "number", "95th percentile over the runs (R's type 7)", kFitnessUnit},
    {"min", "number", "least over the runs", kFitnessUnit},
    {"max", "number", "greatest over the runs", kFitnessUnit},
    {"threshold", "number", "the mean fitness to reach", kFitnessUnit},
    {"reached", "integer", "runs whose mean fitness reaches the threshold in some generation",
     "runs"},
    {"share", "number", "reached over runs", "fraction"},
    {"first_q1", "number", "first quartile of the generation where those runs first reach it",
     "generations"},
    {"first_median", "number", "median of the generation where those runs first reach it",
     "generations"},
    {"first_q3", "number", "third quartile of the generation where those runs first reach it",
     "generations"},
};

}  // namespace

// Describes one file for the descriptor. The name is the path without its extension, reduced to a
// small set of characters, so Run A.csv becomes run_a, while path keeps its spelling. Having
// columns decides both the profile and whether a schema is added.
Json resourceOf(const PackageFile& file) {
  std::string name = file.path;
  name = name.substr(0, name.rfind('.'));
  // Capitals are lowered first, as the next loop would turn them into underscores. Both loops work
  // on bytes, so a two-byte UTF-8 letter becomes two underscores.
  for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
      c = '_';
  Json r = Json::object();
  r["name"] = name;
  r["path"] = file.path;
  r["profile"] = file.columns.empty() ? "data-resource" : "tabular-data-resource";
  r["format"] = file.format;
  r["mediatype"] = file.mediatype;
  if (file.text) r["encoding"] = "utf-8";
  r["bytes"] = file.bytes;
  r["hash"] = "sha256:" + file.sha256;
  if (!file.columns.empty()) {
    Json fields = Json::array();
    for (const std::string& column : file.columns) {
      Json f = Json::object();
      f["name"] = column;
      const ColumnMeaning* m = nullptr;
      for (const ColumnMeaning& c : kColumns)
        if (c.name == column) m = &c;
      f["type"] = m ? std::string(m->type) : "string";
      if (m) {
        f["description"] = std::string(m->description);
        if (!m->unit.empty()) f["unit"] = std::string(m->unit);
      }
      fields.push_back(std::move(f));
    }
    r["schema"] = Json{{"fields", std::move(fields)}};
  }
  return r;
}

// Derives format, media type and columns from the path's last extension and the header text; size
// and hash are taken as given and nothing is read from disk. An unlisted or absent extension falls
// back to application/octet-stream.
PackageFile packageFileOf(std::string path, std::size_t bytes, std::string sha256,
                          std::string_view csvHeader) {
  PackageFile f;
  const std::size_t dot = path.rfind('.');
  f.format = dot == std::string::npos ? "" : path.substr(dot + 1);
  f.mediatype = f.format == "csv"   ? "text/csv"
                : f.format == "svg" ? "image/svg+xml"
                : f.format == "png" ? "image/png"
                : f.format == "npy" ? "application/x-npy"
                                    : "application/octet-stream";
  f.text = f.format == "csv" || f.format == "svg";
  // The move may empty path, so it has to come after the format has been cut out of it.
  f.path = std::move(path);
  f.bytes = bytes;
  f.sha256 = std::move(sha256);
  if (f.format == "csv") {
    // Only the first line counts, or the whole text if it has no newline. An empty header still
    // yields one column with an empty name, since the loop adds a piece before it tests for the
    // end.
    const std::string_view header = csvHeader.substr(0, csvHeader.find('\n'));
    for (std::size_t start = 0;;) {
      const std::size_t comma = header.find(',', start);
      f.columns.emplace_back(header.substr(start, comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return f;
}

namespace {

// Every option's values: the percentages, each model setting's values in order of first use
// (or the rule it follows), the reach threshold.
Json optionsOf(std::span<const Condition> conditions, std::optional<double> reach) {
  Json options = Json::object();
  Json percents = Json::array();
  std::vector<int16_t> seen;
  for (const Condition& c : conditions)
    if (std::find(seen.begin(), seen.end(), c.percent) == seen.end()) {
      seen.push_back(c.percent);
      percents.push_back(int(c.percent));
    }
  options["percent"] = std::move(percents);
  for (int k = 0; k < kModelSettingCount; ++k) {
    const auto s = ModelSetting(k);
    const bool follows = std::all_of(conditions.begin(), conditions.end(),
                                     [&](const Condition& c) { return followsRule(c, s); });
    // Under the rule, cut and sexual depend on the percentage, so a formula in P replaces the list
    // of values. Other settings that follow the rule are still listed by value.
    if (follows && s == ModelSetting::Cut) {
      options["cut"] = "3 + P/5";
      continue;
    }
    if (follows && s == ModelSetting::Sexual) {
      options["sexual"] = "P";
      continue;
    }
    Json values = Json::array();
    std::vector<int32_t> seenValues;
    for (const Condition& c : conditions)
      if (const int32_t v = valueOf(c.model, s);
          std::find(seenValues.begin(), seenValues.end(), v) == seenValues.end()) {
        seenValues.push_back(v);
        if (s == ModelSetting::Fitness || s == ModelSetting::Crossover)
          values.push_back(valueText(s, v));
        else
          values.push_back(v);
      }
    options[columnOf(s)] = std::move(values);
  }
  // Without a threshold the key stays, holding a default-built Json, so readers find the same keys
  // for each sweep.
  options["reach"] = reach ? Json(*reach) : Json();
  return options;
}

}  // namespace

// Uses the same helpers as the file names and the command, so the parts agree as long as
// conditions and seeds come in the same order as in those calls. Resources keep the order of
// files.
Json packageDescriptor(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                       std::optional<double> reach, std::span<const PackageFile> files,
                       const ToolIdentity& tool, std::string_view design) {
  const std::string settings = settingsText(conditions, seeds, reach);
  Json d = Json::object();
  d["profile"] = "tabular-data-package";
  d["name"] = "tavrin-" + nameStem(conditions, seeds);
  d["title"] = "Tavrin sweep: " + settings;
  Json resources = Json::array();
  for (const PackageFile& f : files) {
    resources.push_back(resourceOf(f));
    // packageFileOf gives an npy file no columns and so no schema; the array entry, built from the
    // conditions and seeds, describes it instead.
    if (f.format == "npy") resources.back()["array"] = meansArrayOf(conditions, seeds);
  }
  d["resources"] = std::move(resources);
  Json t = Json::object();
  t["tool"] = tool.tool;
  t["version"] = tool.version;
  t["commit"] = tool.commit;
  t["command"] = commandOf(conditions, seeds, reach, design);
  t["settings"] = settings;
  t["options"] = optionsOf(conditions, reach);
  const std::vector<long long> wide(seeds.begin(), seeds.end());
  t["seeds"] = Json{{"count", seeds.size()}, {"ranges", listText(wide)}};
  d["tavrin"] = std::move(t);
  return d;
}

}  // namespace sweep

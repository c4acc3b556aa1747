// Names from settings, the settings in words, SHA-256 through nettle and the descriptor's
// JSON.
#include "sweep/package.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>

#include "sweep/csv.h"

namespace sweep {
namespace {

bool followsRule(const Condition& c, ModelSetting s) {
  const Condition rule = plotCondition(c.percent);
  if (s == ModelSetting::Cut && c.cutGiven) return false;
  return valueOf(c.model, s) == valueOf(rule.model, s);
}

std::string valueText(ModelSetting s, int32_t value) {
  Model m;
  setValue(m, s, value);
  std::string out;
  appendSettingValue(out, s, m);
  return out;
}

}  // namespace

std::string listText(std::span<const long long> values) {
  std::string out = compressedValues(values);
  for (char& c : out) c = c == '-' ? ':' : c == '_' ? ',' : c;
  std::string signed_;
  for (std::size_t i = 0; i < out.size(); ++i) signed_ += out[i] == 'm' ? '-' : out[i];
  return signed_;
}

std::vector<std::string> heldSettings(std::span<const Condition> conditions) {
  std::vector<std::string> out;
  for (const auto& [setting, values] : differingSettings(conditions))
    if (values.size() == 1)
      out.push_back(std::string(columnOf(setting)) + " " + valueText(setting, values[0]));
  return out;
}

std::string compressedValues(std::span<const long long> values) {
  std::string out;
  const auto number = [](long long v) {
    return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
  };
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i + 1;
    const long long step = j < values.size() ? values[j] - values[i] : 0;
    if (step > 0)
      while (j + 1 < values.size() && values[j + 1] - values[j] == step) ++j;
    const std::size_t length = j - i + 1;
    if (!out.empty()) out += '_';
    if (step > 0 && j < values.size() && (length >= 3 || (step == 1 && length == 2))) {
      out += number(values[i]) + "-" + number(values[j]);
      if (step != 1) out += "-" + std::to_string(step);
      i = j + 1;
    } else {
      out += number(values[i]);
      ++i;
    }
  }
  return out;
}

std::vector<std::pair<ModelSetting, std::vector<int32_t>>> differingSettings(
    std::span<const Condition> conditions) {
  std::vector<std::pair<ModelSetting, std::vector<int32_t>>> out;
  for (int k = 0; k < kModelSettingCount; ++k) {
    const auto s = ModelSetting(k);
    if (std::all_of(conditions.begin(), conditions.end(),
                    [&](const Condition& c) { return followsRule(c, s); }))
      continue;
    std::vector<int32_t> values;
    for (const Condition& c : conditions)
      if (const int32_t v = valueOf(c.model, s);
          std::find(values.begin(), values.end(), v) == values.end())
        values.push_back(v);
    out.emplace_back(s, std::move(values));
  }
  return out;
}

std::string nameStem(std::span<const Condition> conditions, std::span<const uint16_t> seeds) {
  std::vector<long long> percents;
  for (const Condition& c : conditions)
    if (std::find(percents.begin(), percents.end(), c.percent) == percents.end())
      percents.push_back(c.percent);
  std::string out = "p" + compressedValues(percents);
  for (const auto& [setting, values] : differingSettings(conditions)) {
    out += std::string("-") + columnOf(setting);
    if (setting == ModelSetting::Fitness || setting == ModelSetting::Crossover) {
      for (std::size_t i = 0; i < values.size(); ++i)
        (out += i ? "_" : "") += valueText(setting, values[i]);
    } else {
      const std::vector<long long> wide(values.begin(), values.end());
      out += compressedValues(wide);
    }
  }
  const std::vector<long long> wide(seeds.begin(), seeds.end());
  std::string seedText = compressedValues(wide);
  // Scattered seeds would make a name no file system takes: their count and hash instead.
  if (seedText.size() > 40)
    seedText =
        std::to_string(seeds.size()) + "x" +
        sha256Hex({reinterpret_cast<const char*>(seeds.data()), seeds.size() * 2}).substr(0, 12);
  return out + "-seeds" + seedText;
}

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
  out += ", " + std::to_string(seeds.size()) + (seeds.size() == 1 ? " seed " : " seeds ");
  out += seeds.size() <= 64 || compressedValues(wide).size() <= 40 ? listText(wide) : "(listed)";
  if (reach) {
    out += ", reach ";
    appendNumber(out, *reach);
  }
  return out;
}

void describePictures(PlotData& plot, EndData& end, std::span<const Condition> conditions,
                      std::span<const uint16_t> seeds, std::optional<double> reach,
                      const std::string& command) {
  const std::string settings = settingsText(conditions, seeds, reach);
  plot.title = "Mean Fitness per generation: " + settings;
  plot.description = "Settings: " + settings + ".";
  plot.command = command;
  plot.held = heldSettings(conditions);
  end.held = plot.held;
  end.title = "Mean Fitness at the last generation against the sexual %: " + settings;
  end.description = plot.description;
  end.command = command;
}

std::string shellQuoted(std::span<const std::string> argv) {
  std::string out;
  for (const std::string& arg : argv) {
    if (!out.empty()) out += ' ';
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
      std::size_t length = b < 0x80                 ? 1
                           : b >= 0xC2 && b <= 0xDF ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
      bool valid = length > 0 && i + length <= arg.size() && !(b < 0x20 || b == 0x7F);
      for (std::size_t k = 1; valid && k < length; ++k)
        valid = ((unsigned char)arg[i + k] & 0xC0) == 0x80;
      if (valid && b == '\'') {
        quoted += open ? "'\\''" : "\\'";
        if (!open) quoted += "'", open = true;
        ++i;
      } else if (valid) {
        if (!open) quoted += "'", open = true;
        quoted.append(arg, i, length);
        i += length;
      } else {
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

Sha256::Sha256() {
  static_assert(sizeof(sha256_ctx) <= sizeof(state_));
  sha256_init(reinterpret_cast<sha256_ctx*>(state_));
}

void Sha256::update(std::string_view bytes) {
  sha256_update(reinterpret_cast<sha256_ctx*>(state_), bytes.size(),
                reinterpret_cast<const uint8_t*>(bytes.data()));
}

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

Json Json::object() {
  Json j;
  j.kind_ = Kind::Object;
  return j;
}
Json Json::array() {
  Json j;
  j.kind_ = Kind::Array;
  return j;
}
Json::Json(const char* text) : Json(std::string(text)) {}
Json::Json(std::string text) : kind_(Kind::Text), scalar_(std::move(text)) {}
Json::Json(long long number) : kind_(Kind::Number), scalar_(std::to_string(number)) {}
Json::Json(double number) : kind_(Kind::Number) {
  // Nine significant digits as the CSV files write them; JSON has no infinities.
  if (number != number || number - number != 0) {
    kind_ = Kind::Null;
    return;
  }
  appendNumber(scalar_, number);
}
Json::Json(bool value) : kind_(Kind::Bool), scalar_(value ? "true" : "false") {}

Json& Json::set(std::string key, Json value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}
Json& Json::push(Json value) {
  members_.emplace_back(std::string(), std::move(value));
  return *this;
}

namespace {
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if ((unsigned char)c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned((unsigned char)c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}
}  // namespace

void Json::write(std::string& out, int depth) const {
  switch (kind_) {
    case Kind::Null: out += "null"; return;
    case Kind::Text: appendJsonString(out, scalar_); return;
    case Kind::Number:
    case Kind::Bool: out += scalar_; return;
    case Kind::Object:
    case Kind::Array: break;
  }
  const bool object = kind_ == Kind::Object;
  if (members_.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  out += object ? "{\n" : "[\n";
  for (std::size_t i = 0; i < members_.size(); ++i) {
    out.append(std::size_t(depth + 1) * 2, ' ');
    if (object) {
      appendJsonString(out, members_[i].first);
      out += ": ";
    }
    members_[i].second.write(out, depth + 1);
    out += i + 1 < members_.size() ? ",\n" : "\n";
  }
  out.append(std::size_t(depth) * 2, ' ');
  out += object ? '}' : ']';
}

std::string Json::text() const {
  std::string out;
  write(out, 0);
  return out + "\n";
}

namespace {

struct ColumnMeaning {
  std::string_view name, type, description, unit;
};

constexpr std::string_view kFitnessUnit = "mean fitness (0-1)";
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

Json resourceOf(const PackageFile& file) {
  std::string name = file.path;
  name = name.substr(0, name.rfind('.'));
  for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
      c = '_';
  Json r = Json::object();
  r.set("name", name);
  r.set("path", file.path);
  r.set("profile", file.columns.empty() ? "data-resource" : "tabular-data-resource");
  r.set("format", file.format);
  r.set("mediatype", file.mediatype);
  if (file.text) r.set("encoding", "utf-8");
  r.set("bytes", file.bytes);
  r.set("hash", "sha256:" + file.sha256);
  if (!file.columns.empty()) {
    Json fields = Json::array();
    for (const std::string& column : file.columns) {
      Json f = Json::object();
      f.set("name", column);
      const ColumnMeaning* m = nullptr;
      for (const ColumnMeaning& c : kColumns)
        if (c.name == column) m = &c;
      f.set("type", m ? std::string(m->type) : "string");
      if (m) {
        f.set("description", std::string(m->description));
        if (!m->unit.empty()) f.set("unit", std::string(m->unit));
      }
      fields.push(std::move(f));
    }
    Json schema = Json::object();
    schema.set("fields", std::move(fields));
    r.set("schema", std::move(schema));
  }
  return r;
}

}  // namespace sweep

namespace sweep {

std::vector<std::string> csvColumns(std::string_view text) {
  std::vector<std::string> out;
  const std::string_view header = text.substr(0, text.find('\n'));
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = header.find(',', start);
    out.emplace_back(header.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

PackageFile packageFileOf(std::string path, std::string_view bytes) {
  PackageFile f;
  const std::size_t dot = path.rfind('.');
  f.format = dot == std::string::npos ? "" : path.substr(dot + 1);
  f.mediatype = f.format == "csv"    ? "text/csv"
                : f.format == "svg"  ? "image/svg+xml"
                : f.format == "png"  ? "image/png"
                : f.format == "json" ? "application/json"
                                     : "application/octet-stream";
  f.text = f.format == "csv" || f.format == "svg" || f.format == "json";
  f.bytes = bytes.size();
  f.sha256 = sha256Hex(bytes);
  if (f.format == "csv") f.columns = csvColumns(bytes);
  f.path = std::move(path);
  return f;
}

std::string packageDescriptor(const PackageSweep& sweep, const ToolIdentity& tool,
                              std::span<const PackageFile> files, const Provenance& provenance) {
  const std::span<const Condition> conditions = sweep.conditions;
  const std::string settings = settingsText(conditions, sweep.seeds, sweep.reach);
  Json d = Json::object();
  d.set("profile", "tabular-data-package");
  d.set("name", "tavrin-" + nameStem(conditions, sweep.seeds));
  d.set("title", "Tavrin sweep: " + settings);
  Json resources = Json::array();
  for (const PackageFile& f : files) resources.push(resourceOf(f));
  d.set("resources", std::move(resources));
  Json tavrin = Json::object();
  tavrin.set("tool", tool.tool);
  tavrin.set("version", tool.version);
  tavrin.set("commit", tool.commit);
  tavrin.set("command", shellQuoted(sweep.argv));
  Json argvJson = Json::array();
  for (const std::string& a : sweep.argv) argvJson.push(a);
  tavrin.set("argv", std::move(argvJson));
  tavrin.set("settings", settings);
  Json optionsJson = Json::object();
  {
    Json percents = Json::array();
    std::vector<int16_t> seen;
    for (const Condition& c : conditions)
      if (std::find(seen.begin(), seen.end(), c.percent) == seen.end()) {
        seen.push_back(c.percent);
        percents.push(int(c.percent));
      }
    optionsJson.set("percent", std::move(percents));
    for (int k = 0; k < kModelSettingCount; ++k) {
      const auto s = ModelSetting(k);
      const bool follows = std::all_of(conditions.begin(), conditions.end(),
                                       [&](const Condition& c) { return followsRule(c, s); });
      if (follows && s == ModelSetting::Cut) {
        optionsJson.set("cut", "3 + P/5");
        continue;
      }
      if (follows && s == ModelSetting::Sexual) {
        optionsJson.set("sexual", "P");
        continue;
      }
      Json values = Json::array();
      std::vector<int32_t> seen32;
      for (const Condition& c : conditions)
        if (const int32_t v = valueOf(c.model, s);
            std::find(seen32.begin(), seen32.end(), v) == seen32.end()) {
          seen32.push_back(v);
          if (s == ModelSetting::Fitness || s == ModelSetting::Crossover) {
            std::string word;
            appendSettingValue(word, s, c.model);
            values.push(word);
          } else {
            values.push((long long)v);
          }
        }
      optionsJson.set(columnOf(s), std::move(values));
    }
    optionsJson.set("reach", sweep.reach ? Json(*sweep.reach) : Json());
  }
  tavrin.set("options", std::move(optionsJson));
  Json seedsJson = Json::object();
  seedsJson.set("count", sweep.seeds.size());
  {
    const std::vector<long long> wide(sweep.seeds.begin(), sweep.seeds.end());
    std::string ranges = compressedValues(wide);
    for (char& c : ranges) c = c == '-' ? ':' : c == '_' ? ',' : c;
    seedsJson.set("ranges", ranges);
  }
  tavrin.set("seeds", std::move(seedsJson));
  d.set("tavrin", std::move(tavrin));
  Json p = Json::object();
  p.set("host", provenance.host);
  p.set("started", provenance.started);
  p.set("elapsed_seconds", provenance.elapsedSeconds);
  p.set("build", provenance.build);
  p.set("threads", provenance.threads);
  p.set("peak_memory_bytes",
        provenance.peakMemoryBytes ? Json(*provenance.peakMemoryBytes) : Json());
  p.set("cpu_seconds", provenance.cpuSeconds ? Json(*provenance.cpuSeconds) : Json());
  d.set("provenance", std::move(p));
  return d.text();
}

}  // namespace sweep

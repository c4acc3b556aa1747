// Files that describe themselves: names made from a sweep's settings, the settings in words,
// and a Frictionless Data Package descriptor (datapackage.json) naming each file's bytes,
// hash and columns, written into a folder that appears whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sweep/condition.h"
#include "sweep/plot.h"

namespace sweep {

// Values as ranges: runs of three or more evenly spaced values (two when the step is 1) as
// FIRST-LAST or FIRST-LAST-STEP, the rest alone, joined by '_': "0-90-10", "0-999", "5_7".
// Negative values are written with a leading 'm', as '-' separates.
std::string compressedValues(std::span<const long long> values);

// The settings that differ from the program's rule in any condition (a cut held rather
// than following the percentage counts), each with its values in order of first use.
std::vector<std::pair<ModelSetting, std::vector<int32_t>>> differingSettings(
    std::span<const Condition> conditions);

// The settings that differ from the program's rule with one value in every condition, as
// "cut 13" or "fitness ones": what the pictures show as held for all their runs.
std::vector<std::string> heldSettings(std::span<const Condition> conditions);

// Values as the tool's LIST: ranges as FIRST:LAST[:STEP], joined by commas ("0:999").
std::string listText(std::span<const long long> values);

// "p0-90-10-cut13-seeds0-999": the percentages, what differs, the seeds.
std::string nameStem(std::span<const Condition> conditions, std::span<const uint16_t> seeds);
// "tavrin-KIND-STEM.EXT", with "-reachX" before the ending for the kinds that depend on it.
std::string fileName(std::string_view kind, std::span<const Condition> conditions,
                     std::span<const uint16_t> seeds, std::optional<double> reach,
                     std::string_view extension);

// "sexual % 0:90:10, cut 13, 1000 seeds 0:999": the heading and the pictures' titles use it.
std::string settingsText(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                         std::optional<double> reach);

// The pictures' titles and descriptions from the settings, and the command that made them:
// the tool and the class page's module give theirs the same words.
void describePictures(PlotData& plot, EndData& end, std::span<const Condition> conditions,
                      std::span<const uint16_t> seeds, std::optional<double> reach,
                      const std::string& command);

// The command line as a POSIX shell reads it back: plain words as they are, others in single
// quotes, bytes that are not printable UTF-8 as $'\xNN'.
std::string shellQuoted(std::span<const std::string> argv);

// SHA-256 of bytes, as lower-case hex; a streaming form for files too large to hold.
std::string sha256Hex(std::string_view bytes);
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::string hex();  // once, at the end

 private:
  alignas(8) unsigned char state_[128];
};

// A JSON value written with keys in the order given, strings escaped exactly (control
// characters as \u00XX, non-ASCII UTF-8 as it is) and two-space indents.
class Json {
 public:
  static Json object();
  static Json array();
  Json() = default;  // null
  Json(const char* text);
  Json(std::string text);
  Json(long long number);
  Json(int number) : Json((long long)number) {}
  Json(std::size_t number) : Json((long long)number) {}
  Json(double number);
  Json(bool value);

  Json& set(std::string key, Json value);  // objects
  Json& push(Json value);                  // arrays
  std::string text() const;                // with a final newline

 private:
  enum class Kind { Null, Text, Number, Bool, Object, Array };
  void write(std::string& out, int depth) const;
  Kind kind_ = Kind::Null;
  std::string scalar_;  // the text, or the number or bool as written
  std::vector<std::pair<std::string, Json>> members_;
};

// One file of a package: its name in the folder, its bytes' count and hash, and for a CSV
// its columns.
struct PackageFile {
  std::string path, format, mediatype;
  bool text = true;
  std::size_t bytes = 0;
  std::string sha256;
  std::vector<std::string> columns;  // a CSV's header, in order
};

// The descriptor's resource for a file: name, path, format, mediatype, encoding (text files),
// bytes, hash and for a CSV its schema, each column with its type, meaning and unit.
Json resourceOf(const PackageFile& file);

// A CSV's columns, from its first line.
std::vector<std::string> csvColumns(std::string_view text);
// A package's file from its whole bytes: its format and media type from its ending (csv,
// svg, png, json), a CSV's columns from its header.
PackageFile packageFileOf(std::string path, std::string_view bytes);

// Who made a package: the tool, its version and the commit it was built from.
struct ToolIdentity {
  std::string tool, version, commit;
};

// Where, when and at what cost a package was made: the one part of its descriptor that
// differs between two runs of the same sweep.
struct Provenance {
  std::string host;
  std::string started;  // UTC, as 2024-05-01T12:00:00Z
  double elapsedSeconds = 0;
  std::string build;  // how the program that ran was built
  std::size_t threads = 0;
  std::optional<std::size_t> peakMemoryBytes;
  std::optional<double> cpuSeconds;
};

// The sweep a package holds, and the command line that ran it, the tool's name first.
struct PackageSweep {
  std::span<const Condition> conditions;
  std::span<const uint16_t> seeds;
  std::optional<double> reach;
  std::span<const std::string> argv;
};

// datapackage.json: the sweep's name and title, each file's resource in the order given,
// the tavrin block (tool, version, commit, command, settings, every option's values, the
// seeds) and the provenance block.
std::string packageDescriptor(const PackageSweep& sweep, const ToolIdentity& tool,
                              std::span<const PackageFile> files, const Provenance& provenance);

}  // namespace sweep

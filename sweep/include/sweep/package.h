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
#include "sweep/json.h"
#include "sweep/plot.h"

namespace sweep {

// Values as ranges: runs of three or more evenly spaced values (two when the step is 1) as
// FIRST-LAST or FIRST-LAST-STEP, the rest alone, joined by '_': "0-90-10", "0-999", "5_7".
// Negative values are written with a leading 'm', as '-' separates.
std::string compressedValues(std::span<const long long> values);

// The values as the tool's LIST reads them: ranges as FIRST:LAST[:STEP], joined by commas.
std::string listText(std::span<const long long> values);

// The settings that differ from the program's rule in any condition (a cut held rather
// than following the percentage counts), each with its values in order of first use.
std::vector<std::pair<ModelSetting, std::vector<int32_t>>> differingSettings(
    std::span<const Condition> conditions);

// The settings that differ from the program's rule with one value in every condition, as
// "cut 13" or "fitness ones": what the pictures show as held for all their runs.
std::vector<std::string> heldSettings(std::span<const Condition> conditions);

// "p0-90-10-cut13-seeds0-999": the percentages, what differs, the seeds.
std::string nameStem(std::span<const Condition> conditions, std::span<const uint16_t> seeds);
// "tavrin-KIND-STEM.EXT", with "-reachX" before the ending for the kinds that depend on it.
std::string fileName(std::string_view kind, std::span<const Condition> conditions,
                     std::span<const uint16_t> seeds, std::optional<double> reach,
                     std::string_view extension);
// The name of a design's table in its package, "tavrin-design-STEM.csv", which its command
// names; empty when the conditions are no design's.
std::string designFileName(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                           bool design = true);

// "sexual % 0:90:10, cut 13, 1000 seeds 0:999": the heading and the pictures' titles use it.
std::string settingsText(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                         std::optional<double> reach);

// The command line a file records: the one that reproduces its bytes, made from the settings
// that shape them (percentages, what differs from the program's rule, seeds, the reach
// threshold when given), however they were spelt. Where the files go, the threads and the
// progress bar change no byte and are left out, so that the same sweep records the same
// command wherever and however it ran: "tavrin-sim --percent 0:90:10 --cut 13 --seeds 0:999".
// The conditions of a design are named by its table, the file design, and the settings all
// its rows share: "tavrin-sim --design tavrin-design-p0_50-seeds0-9.csv --genes 12 ...".
std::string commandOf(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                      std::optional<double> reach, std::string_view design = {});

// The pictures' titles, descriptions and commands from the settings: the tool and the class
// page's module give theirs the same words. The curves do not depend on the reach threshold,
// so only the result against the percentage names it.
void describePictures(PlotData& plot, EndData& end, std::span<const Condition> conditions,
                      std::span<const uint16_t> seeds, std::optional<double> reach,
                      std::string_view design = {});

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

// One file of a package: its name in the folder, its bytes' count and hash, and for a CSV
// its columns.
struct PackageFile {
  std::string path, format, mediatype;
  bool text = true;
  std::size_t bytes = 0;
  std::string sha256;
  std::vector<std::string> columns;  // a CSV's header, in order
};

// A file's entry from its name, count of bytes, hash and, for a CSV, its header line: the
// format and media type follow the name's ending.
PackageFile packageFileOf(std::string path, std::size_t bytes, std::string sha256,
                          std::string_view csvHeader = {});

// The descriptor's resource for a file: name, path, format, mediatype, encoding (text files),
// bytes, hash and for a CSV its schema, each column with its type, meaning and unit.
Json resourceOf(const PackageFile& file);

// What made a package: the program, its version and the commit it was built from.
struct ToolIdentity {
  std::string tool, version, commit;
};

// The descriptor of a sweep's package but for its provenance (where, when and at what cost it
// ran, which the caller adds as "provenance"): the files in the order given (the means' .npy
// with its array's account), and a "tavrin"
// block with the tool, the command (commandOf), the settings in words, every option's values
// and the seeds.
Json packageDescriptor(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                       std::optional<double> reach, std::span<const PackageFile> files,
                       const ToolIdentity& tool, std::string_view design = {});

}  // namespace sweep

// A sweep's package written as its results come: every run's means (.npy) and the runs table
// as they are made, then the summary, the reach table and both pictures as SVG and PNG, each
// named from the settings and hashed, and the descriptor last, in a folder that appears whole
// or not at all. Every
// front end that writes a package (the tool, a sweep's pooling) writes it through this.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/output_file.h"
#include "sweep/package.h"
#include "sweep/sweep.h"

namespace sweep {

// When a sweep started, for its provenance.
struct Started {
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
  std::string utc = utcNow();
  static std::string utcNow();
};

// Where, when, how and at what cost a front end made its package: the arguments as given
// (the descriptor's command is the settings' own), the host, the start (UTC), elapsed and
// processor seconds, the build, the threads and the peak memory.
Json provenanceOf(const std::vector<std::string>& argv, const Started& started,
                  std::string_view build, unsigned threads);

class PackageWriter {
 public:
  // The sweep's conditions, seeds and reach threshold name the files; runsTable says whether
  // the runs table is part of the package; design, whether the conditions are a design's,
  // whose table (designTable) the package then holds and its command names.
  PackageWriter(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                std::optional<double> reach, bool runsTable, bool design = false);
  // The design table's name in the package, or empty for a grid's.
  const std::string& designName() const { return designName_; }

  // Makes the hidden folder for the place, which must not exist or be an empty folder.
  bool open(const std::string& place, std::string& error);
  // The runs table, a slice at a time from its header on, as the sweep gives it.
  bool runs(std::string_view text);
  // Each condition's runs in the order of the conditions (runs × its generations).
  bool means(const Condition& condition, std::span<const float> series);
  // The rest from the finished sweep (its pictures described), then the descriptor with the
  // caller's provenance, then the folder into its place. font: Liberation Sans, for the PNGs.
  bool finish(std::string_view summary, const Results& results, std::span<const unsigned char> font,
              const ToolIdentity& tool, Json provenance, std::string& error);
  // Why writing the means or the runs table as they came failed, in one line; empty while
  // neither has.
  std::string failure() const;

 private:
  bool add(const std::string& name, std::string_view bytes, bool csv, std::string& error);
  bool writeMeans(std::string_view bytes);

  std::vector<Condition> conditions_;
  std::vector<uint16_t> seeds_;
  std::optional<double> reach_;
  bool runsTable_;
  PackageFolder folder_;
  std::vector<PackageFile> files_;
  OutputFile runsFile_;
  std::string runsName_, runsHeader_, designName_;
  Sha256 runsHash_;
  std::size_t runsBytes_ = 0;
  OutputFile meansFile_;
  std::string meansName_;
  Sha256 meansHash_;
  std::size_t meansBytes_ = 0;
  std::vector<float> padded_;  // a shorter condition's rows, padded to the longest
};

}  // namespace sweep

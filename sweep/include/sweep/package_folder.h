// A package's folder on disk: its files written into a hidden folder beside its place and
// renamed into it once every file and the descriptor are whole, and the descriptor itself,
// so that every front end (tavrin-sim, the Python module) writes the same package for the
// same sweep.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/condition.h"
#include "sweep/package.h"

namespace sweep {

// Whether path names nothing or an empty folder, which a package may replace.
bool packagePlaceFree(const std::string& path);

// The time now as the descriptor writes it: "2025-01-31T12:00:00Z".
std::string utcNow();

// A CSV text's columns, from its header line.
std::vector<std::string> headerColumns(std::string_view text);

class PackageWriter {
 public:
  // guardSignals: register the folder and its files with the removal on signals of
  // removeOutputsOnSignals (a front end that installs no such handler leaves it off).
  explicit PackageWriter(bool guardSignals = true) : guardSignals_(guardSignals) {}
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;
  ~PackageWriter();

  // Creates the hidden folder beside target; false with a one-line reason.
  bool open(const std::string& target, std::string& error);
  const std::string& folder() const { return temporary_; }
  // A whole file of these bytes in the folder.
  bool add(const std::string& name, std::string_view bytes, std::string& error);
  // A file the caller wrote into the folder itself, removed with it if the package fails.
  bool adopt(const std::string& name, std::string& error);
  // The folder into its place.
  bool finish(std::string& error);

 private:
  bool protect(const std::string& path);
  bool guardSignals_;
  std::string target_, temporary_;
  std::vector<std::string> written_;
  std::vector<int> slots_;
};

// What a package holds, from one sweep: the front end's words for it, the tables, the
// pictures, and the runs table when the front end has written it into the folder itself.
struct PackageContents {
  std::span<const Condition> conditions;
  std::span<const uint16_t> seeds;
  std::optional<double> reach;
  std::string tool, version, commit;
  std::string command;            // the command that makes the same package, shell-quoted
  std::vector<std::string> argv;  // and its words
  std::string_view summary, reachTable;
  std::string_view plotSvg, plotPng, endSvg, endPng;
  // The runs table, already in the folder under runsName: its bytes, hash and header line.
  std::string runsName, runsHash, runsHeader;
  std::size_t runsBytes = 0;
};

// The descriptor of those contents and files but for its provenance.
Json descriptorOf(const PackageContents& contents, std::span<const PackageFile> files);

// How the package was made: host, start, time taken, build, threads, memory and CPU time.
Json provenanceOf(const std::string& startedAt, double elapsedSeconds, std::string_view build,
                  unsigned threads);

// Every file of the contents into the writer's folder, then the descriptor with the
// provenance given, then the folder into place.
bool writePackage(PackageWriter& writer, const PackageContents& contents, Json provenance,
                  std::string& error);

}  // namespace sweep

// Writing a sweep's package: each file whole into the hidden folder, the descriptor last.
#include "sweep/package_writer.h"

#include <sys/resource.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#include <cmath>
#include <ctime>
#include <limits>
#include <thread>
#include <utility>

#include "sweep/design.h"
#include "sweep/joined_thread.h"
#include "sweep/means.h"

namespace sweep {

// Gathers a sweep's results into one package folder, where large tables stream in piece by piece
// and small ones arrive whole. open() has to succeed first: it names the means and runs files and
// writes the npy header. After that means() and runs() append, keeping a running hash and byte
// count beside each file so that nothing is read back later. finish() commits those two, adds the
// tables and pictures, and turns the entries collected in files_ into the descriptor, which goes
// in last. A false from a step ends the package, since hashes and entries may already be ahead of
// the disk.
std::string Started::utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Elapsed time, peak memory and CPU time are read at the moment of the call, so call it when the
// work is done. The elapsed time comes from the steady clock, which a change of the system's date
// cannot disturb.
Json provenanceOf(const std::vector<std::string>& argv, const Started& started,
                  std::string_view build, unsigned threads) {
  Json p = Json::object();
  p["argv"] = argv;
  // The length passed leaves out the last byte, which the initialiser set to zero, so a host name
  // cut to fit still ends.
  char host[256] = "unknown";
  gethostname(host, sizeof host - 1);
  p["host"] = std::string(host);
  p["started"] = started.utc;
  p["elapsed_seconds"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started.clock).count();
  // How the program that ran was built: the native and the WebAssembly tool differ here.
  p["build"] = std::string(build);
  p["threads"] = threadsFor(threads);
#ifdef __EMSCRIPTEN__
  // No getrusage in WebAssembly: the heap the module grew to is its peak, its CPU time
  // unknown.
  p["peak_memory_bytes"] = std::size_t(emscripten_get_heap_size());
  p["cpu_seconds"] = nullptr;
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes: 2048 becomes 2097152 bytes. The cast comes before the
  // product, so a 32-bit long cannot overflow.
  p["peak_memory_bytes"] = (long long)usage.ru_maxrss * 1024;
  p["cpu_seconds"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
  return p;
}

// The spans are copied, so the caller's arrays need not outlive the writer. An empty designName_
// later tells finish() to write no design table.
PackageWriter::PackageWriter(std::span<const Condition> conditions, std::span<const uint16_t> seeds,
                             std::optional<double> reach, bool runsTable, bool design)
    : conditions_(conditions.begin(), conditions.end()),
      seeds_(seeds.begin(), seeds.end()),
      reach_(reach),
      runsTable_(runsTable),
      designName_(designFileName(conditions, seeds, design)) {}

bool PackageWriter::open(const std::string& place, std::string& error) {
  if (!folder_.open(place, error)) return false;
  meansName_ = fileName("means", conditions_, seeds_, {}, "npy");
  if (runsTable_) runsName_ = fileName("runs", conditions_, seeds_, {}, "csv");
  // The chain stops at the first failure, and each name is claimed before its file is opened. The
  // header promises conditions times seeds rows, so 3 conditions of 100 seeds need 300 rows from
  // means(). It passes through writeMeans so that the hash covers it too.
  if (!folder_.claim(meansName_, error) || !meansFile_.open(folder_.pathOf(meansName_), error) ||
      !writeMeans(npyHeader(conditions_.size() * seeds_.size(),
                            std::size_t(longestGenerations(conditions_)))) ||
      (runsTable_ &&
       (!folder_.claim(runsName_, error) || !runsFile_.open(folder_.pathOf(runsName_), error)))) {
    if (std::string why = failure(); !why.empty()) error = std::move(why);
    return false;
  }
  return true;
}

// Empty when neither streamed file has failed; callers then keep the message they already have.
std::string PackageWriter::failure() const {
  if (meansFile_.failure() != 0) return folder_.failed(meansName_, meansFile_.failure());
  if (runsFile_.failure() != 0) return folder_.failed(runsName_, runsFile_.failure());
  return {};
}

bool PackageWriter::runs(std::string_view text) {
  // The first piece must hold the whole header line: what precedes its first newline is kept for
  // the descriptor, as finish() does not read the file again.
  if (runsHeader_.empty()) runsHeader_ = std::string(text.substr(0, text.find('\n')));
  runsHash_.update(text);
  runsBytes_ += text.size();
  return runsFile_.write(text);
}

bool PackageWriter::writeMeans(std::string_view bytes) {
  meansBytes_ += bytes.size();
  // A large condition's rows (a merge's) are written on a thread while they are hashed here.
  constexpr std::size_t kAtOnce = std::size_t(8) << 20;
  if (bytes.size() >= kAtOnce && threadsFor(0) > 1) {
    bool written = false;
    // The writer shares bytes, which both threads just read, and written, which may be read only
    // after the join.
    JoinedThread writer([&] { written = meansFile_.write(bytes); });
    meansHash_.update(bytes);
    writer.join();
    return written;
  }
  meansHash_.update(bytes);
  return meansFile_.write(bytes);
}

// The npy table has a single width, so the rows of a shorter condition are padded first. With
// conditions of 70 and 100 generations, the first goes through paddedRows and the second is
// written as it stands.
bool PackageWriter::means(const Condition& condition, std::span<const float> series) {
  const auto generations = std::size_t(condition.generations());
  const auto columns = std::size_t(longestGenerations(conditions_));
  const auto bytesOf = [](std::span<const float> values) {
    return std::string_view(reinterpret_cast<const char*>(values.data()),
                            values.size() * sizeof(float));
  };
  if (generations == columns) return writeMeans(bytesOf(series));
  paddedRows(series, generations, columns, padded_);
  return writeMeans(bytesOf(padded_));
}

bool PackageWriter::add(const std::string& name, std::string_view bytes, bool csv,
                        std::string& error) {
  // The entry is recorded before the write, so files_ is valid for a descriptor only if the write
  // succeeds.
  files_.push_back(packageFileOf(name, bytes.size(), sha256Hex(bytes), csv ? bytes : ""));
  return folder_.add(name, bytes, error);
}

bool PackageWriter::finish(std::string_view summary, const Results& results,
                           std::span<const unsigned char> font, const ToolIdentity& tool,
                           Json provenance, std::string& error) {
  const auto name = [&](const char* kind, std::optional<double> reach, const char* extension) {
    return fileName(kind, conditions_, seeds_, reach, extension);
  };
  const struct {
    const char* kind;
    std::optional<double> reach;
    Picture picture;
  } pictures[] = {{"plot", {}, layOutPlot(results.plot)},
                  {"plot-end", reach_, layOutEndPlot(results.end)}};
  // Drawing the PNGs (zlib at its best compression) and making the means file durable are
  // most of what a merge costs: the pictures are drawn on threads of their own while this
  // one writes the tables.
  struct Drawn {
    std::string svg, error;
    std::vector<unsigned char> png;
    bool ok = false;
  } drawn[2];
  // Each call writes to its own drawn[k], its error text included, so two threads can run it while
  // this one sets error.
  const auto draw = [&](std::size_t k) {
    drawn[k].svg = renderSvg(pictures[k].picture);
    drawn[k].ok = renderPng(pictures[k].picture, font, drawn[k].png, drawn[k].error);
  };
  std::vector<JoinedThread> drawing;
  if (threadsFor(0) > 1)
    for (std::size_t k = 0; k < 2; ++k) drawing.emplace_back([&draw, k] { draw(k); });
  const auto writeTables = [&] {
    if (!designName_.empty() && !add(designName_, designTable(conditions_), true, error))
      return false;
    // A file that failed on its way (a full disk) says so in place of the commit's reason.
    const auto commit = [&](OutputFile& file) {
      if (file.commit(error)) return true;
      if (std::string why = failure(); !why.empty()) error = std::move(why);
      return false;
    };
    if (!commit(meansFile_)) return false;
    // Held back until the other tables are listed, so the means come last among them although
    // their file is committed first.
    PackageFile means = packageFileOf(meansName_, meansBytes_, meansHash_.hex());
    if (!add(name("summary", {}, "csv"), summary, true, error)) return false;
    if (reach_ && !add(name("reach", reach_, "csv"), results.reachTable, true, error)) return false;
    if (runsTable_) {
      if (!commit(runsFile_)) return false;
      files_.push_back(packageFileOf(runsName_, runsBytes_, runsHash_.hex(), runsHeader_));
    }
    files_.push_back(std::move(means));
    return true;
  };
  const bool written = writeTables();
  // Joined before the early return, because the threads still use pictures and drawn, and before
  // any result in drawn is read.
  for (JoinedThread& t : drawing) t.join();
  if (!written) return false;
  if (drawing.empty()) {
    draw(0);
    draw(1);
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& p = pictures[k];
    if (!add(name(p.kind, p.reach, "svg"), drawn[k].svg, false, error)) return false;
    if (!drawn[k].ok) {
      error = "cannot draw the plot: " + drawn[k].error;
      return false;
    }
    const std::vector<unsigned char>& png = drawn[k].png;
    if (!add(name(p.kind, p.reach, "png"), {reinterpret_cast<const char*>(png.data()), png.size()},
             false, error))
      return false;
  }
  // Built once files_ is complete. The descriptor goes straight to folder_.add, so it does not
  // list itself.
  Json descriptor = packageDescriptor(conditions_, seeds_, reach_, files_, tool, designName_);
  descriptor["provenance"] = std::move(provenance);
  return folder_.add("datapackage.json", jsonText(descriptor), error) && folder_.finish(error);
}

}  // namespace sweep

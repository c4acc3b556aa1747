// A package's folder, its files and its descriptor.
#include "sweep/package_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "sweep/option_table.h"
#include "sweep/output_file.h"

namespace sweep {

// Builds a package in a hidden folder beside its target and renames it into place when complete,
// so the target name appears with its content finished. writePackage drives this: it adds the
// tables and pictures through an opened PackageWriter while recording their sizes, hashes and
// columns, then writes the descriptor made from those records and calls finish. The writer tracks
// the temporary path, the names in it and the signal slots, and its destructor deletes a package
// that was not put in place.
bool packagePlaceFree(const std::string& path) {
  struct stat st;
  // A missing path is free; other lookup failures count as taken. lstat does not follow a link, so
  // a link to an empty folder fails the directory test below.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return false;
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  bool empty = true;
  while (const dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  closedir(d);
  return empty;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Splits the first line at its commas, so a,b followed by rows gives a and b. Quotes get no
// special treatment, so column names must not contain commas.
std::vector<std::string> headerColumns(std::string_view text) {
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

// The hidden folder must sit in the target's own parent, as rename cannot cross file systems. If a
// later step here fails, temporary_ is already set, so the destructor removes the folder.
bool PackageWriter::open(const std::string& target, std::string& error) {
  // Trailing slashes go first, or the base name would be empty: out/ becomes out. A lone slash is
  // kept.
  target_ = target;
  while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
  const std::size_t slash = target_.rfind('/');
  // The parent keeps its slash: runs/p1 gives runs/.p1.partial-XXXXXX. A bare p1 has none, so the
  // pattern adds it: ./.p1.partial-XXXXXX.
  const std::string parent = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern =
      parent + (slash == std::string::npos ? "/" : "") + "." + base + ".partial-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    error = "cannot create a folder beside " + quoted(target_) + ": " + std::strerror(errno);
    return false;
  }
  temporary_ = pattern;
  if (!protect(temporary_)) {
    error = "cannot write " + quoted(target_) + ": too long a name";
    return false;
  }
  // mkdtemp's folder is private; the package is as any other output the umask allows.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the old mask is put back at once. With mask 022 the
  // folder gets 0755.
  umask(mask);
  chmod(temporary_.c_str(), 0777 & ~mask);
  return true;
}

// After a successful finish slots_ and temporary_ are both empty, so nothing is touched.
PackageWriter::~PackageWriter() {
  for (const int slot : slots_) keepOnSignal(slot);
  if (temporary_.empty()) return;
  // Files go before the folder because rmdir removes only an empty one. A file that was neither
  // added nor adopted would keep the folder in place.
  for (const std::string& name : written_) unlink((temporary_ + "/" + name).c_str());
  rmdir(temporary_.c_str());
}

bool PackageWriter::add(const std::string& name, std::string_view bytes, std::string& error) {
  OutputFile file;
  if (!file.open(temporary_ + "/" + name, error)) return false;
  file.write(bytes);
  if (!file.commit(error)) return false;
  return adopt(name, error);
}

// Takes over a file lying in the temporary folder without opening it. The name is recorded before
// a signal slot is requested, so the destructor deletes the file even when no slot is left.
bool PackageWriter::adopt(const std::string& name, std::string& error) {
  written_.push_back(name);
  if (protect(temporary_ + "/" + name)) return true;
  error = "cannot write " + quoted(target_) + ": too many files";
  return false;
}

// rename replaces an empty folder but fails on one with content. On failure temporary_ stays set,
// so the destructor still cleans up.
bool PackageWriter::finish(std::string& error) {
  // Flushes the folder's entries to disk before the rename gives them their final place.
  if (const int fd = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
    fsync(fd);
    close(fd);
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = "cannot put the package in place at " + quoted(target_) + ": " + std::strerror(errno);
    return false;
  }
  // An empty path tells the destructor that there is nothing to delete. The slots name paths in
  // the old folder, which no longer exist after the rename.
  temporary_.clear();
  for (const int slot : slots_) keepOnSignal(slot);
  slots_.clear();
  return true;
}

// An interrupting signal removes the folder and the files in it until it is in place.
bool PackageWriter::protect(const std::string& path) {
  // Without signal guarding there is nothing to register, which counts as success; a negative slot
  // means that registering failed.
  if (!guardSignals_) return true;
  const int slot = removeOnSignal(path);
  if (slot >= 0) slots_.push_back(slot);
  return slot >= 0;
}

// Needs complete file records, hashes included. Besides the quoted command it stores argv as
// separate strings, so a reader need not undo the quoting.
Json descriptorOf(const PackageContents& c, std::span<const PackageFile> files) {
  const std::string settings = settingsText(c.conditions, c.seeds, c.reach);
  Json d = Json::object();
  d.set("profile", "tabular-data-package");
  d.set("name", "tavrin-" + nameStem(c.conditions, c.seeds));
  d.set("title", "Tavrin sweep: " + settings);
  Json resources = Json::array();
  for (const PackageFile& f : files) resources.push(resourceOf(f));
  d.set("resources", std::move(resources));
  Json tavrin = Json::object();
  tavrin.set("tool", c.tool);
  tavrin.set("version", c.version);
  tavrin.set("commit", c.commit);
  tavrin.set("command", c.command);
  Json argvJson = Json::array();
  for (const std::string& a : c.argv) argvJson.push(a);
  tavrin.set("argv", std::move(argvJson));
  tavrin.set("settings", settings);
  Json optionsJson = Json::object();
  {
    Json percents = Json::array();
    std::vector<int16_t> seen;
    for (const Condition& cond : c.conditions)
      if (std::find(seen.begin(), seen.end(), cond.percent) == seen.end()) {
        seen.push_back(cond.percent);
        percents.push(int(cond.percent));
      }
    optionsJson.set("percent", std::move(percents));
    for (int k = 0; k < kModelSettingCount; ++k) {
      const auto s = ModelSetting(k);
      // A given cut counts as leaving the rule even where the numbers agree, so it is listed by
      // value and not as a formula.
      const bool follows =
          std::all_of(c.conditions.begin(), c.conditions.end(), [&](const Condition& cond) {
            return (s != ModelSetting::Cut || !cond.cutGiven) &&
                   valueOf(cond.model, s) == valueOf(plotCondition(cond.percent).model, s);
          });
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
      for (const Condition& cond : c.conditions)
        if (const int32_t v = valueOf(cond.model, s);
            std::find(seen32.begin(), seen32.end(), v) == seen32.end()) {
          seen32.push_back(v);
          if (s == ModelSetting::Fitness || s == ModelSetting::Crossover) {
            std::string word;
            appendSettingValue(word, s, cond.model);
            values.push(word);
          } else {
            values.push((long long)v);
          }
        }
      optionsJson.set(columnOf(s), std::move(values));
    }
    optionsJson.set("reach", c.reach ? Json(*c.reach) : Json());
  }
  tavrin.set("options", std::move(optionsJson));
  Json seedsJson = Json::object();
  seedsJson.set("count", c.seeds.size());
  {
    const std::vector<long long> wide(c.seeds.begin(), c.seeds.end());
    std::string ranges = compressedValues(wide);
    // Seeds are unsigned, so no m sign can occur and two replacements are enough: 1-100_200
    // becomes 1:100,200.
    for (char& ch : ranges) ch = ch == '-' ? ':' : ch == '_' ? ',' : ch;
    seedsJson.set("ranges", ranges);
  }
  tavrin.set("seeds", std::move(seedsJson));
  d.set("tavrin", std::move(tavrin));
  return d;
}

// Memory and CPU time are read at the moment of the call, so it belongs after the work they should
// account for.
Json provenanceOf(const std::string& startedAt, double elapsedSeconds, std::string_view build,
                  unsigned threads) {
  Json provenance = Json::object();
  // One byte is held back from gethostname so that the zero at the end survives a name that fills
  // the buffer.
  char host[256] = "unknown";
  gethostname(host, sizeof host - 1);
  provenance.set("host", std::string(host));
  provenance.set("started", startedAt);
  provenance.set("elapsed_seconds", elapsedSeconds);
  // How the program that ran was built: the native and the WebAssembly tool differ here.
  provenance.set("build", std::string(build));
  provenance.set("threads", std::size_t(threads));
#ifdef __EMSCRIPTEN__
  // No getrusage in WebAssembly: the heap the module grew to is its peak, its CPU time
  // unknown.
  provenance.set("peak_memory_bytes", std::size_t(emscripten_get_heap_size()));
  provenance.set("cpu_seconds", Json());
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux counts ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
  provenance.set("peak_memory_bytes", (long long)usage.ru_maxrss * 1024);
  // User and system time are summed over the process's threads, so the result can exceed the
  // elapsed time. 1.6 s and 0.5 s give 1 + 1.1 = 2.1.
  provenance.set("cpu_seconds", double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
#endif
  return provenance;
}

// Stops at the first failure with the reason in error; the caller's writer then still holds the
// partial folder for its destructor to remove.
bool writePackage(PackageWriter& writer, const PackageContents& c, Json provenance,
                  std::string& error) {
  std::vector<PackageFile> files;
  // Hashes and measures the same bytes it writes, so record and file agree. A failed write leaves
  // its record in files, but then no descriptor is made.
  const auto add = [&](const std::string& kind, std::optional<double> reach, const char* ext,
                       std::string_view bytes, bool csv) {
    PackageFile f;
    f.path = fileName(kind, c.conditions, c.seeds, reach, ext);
    f.format = ext;
    f.mediatype = csv ? "text/csv" : std::string(ext) == "svg" ? "image/svg+xml" : "image/png";
    f.text = std::string(ext) != "png";
    f.bytes = bytes.size();
    f.sha256 = sha256Hex(bytes);
    if (csv) f.columns = headerColumns(bytes);
    files.push_back(std::move(f));
    return writer.add(files.back().path, bytes, error);
  };
  bool ok = add("summary", {}, "csv", c.summary, true);
  if (ok && c.reach) ok = add("reach", c.reach, "csv", c.reachTable, true);
  // The runs table is adopted rather than written, so its size, hash and header come ready in the
  // contents instead of from bytes in memory.
  if (ok && !c.runsName.empty()) {
    ok = writer.adopt(c.runsName, error);
    PackageFile f;
    f.path = c.runsName;
    f.format = "csv";
    f.mediatype = "text/csv";
    f.bytes = c.runsBytes;
    f.sha256 = c.runsHash;
    f.columns = headerColumns(c.runsHeader);
    files.push_back(std::move(f));
  }
  ok = ok && add("plot", {}, "svg", c.plotSvg, false) && add("plot", {}, "png", c.plotPng, false) &&
       add("plot-end", c.reach, "svg", c.endSvg, false) &&
       add("plot-end", c.reach, "png", c.endPng, false);
  if (!ok) return false;
  Json d = descriptorOf(c, files);
  d.set("provenance", std::move(provenance));
  // The descriptor goes last because it holds the other files' sizes and hashes. It cannot contain
  // its own hash, so it is not among its resources.
  return writer.add("datapackage.json", d.text(), error) && writer.finish(error);
}

}  // namespace sweep

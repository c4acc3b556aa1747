// tavrin-sim: runs the experiment Tavrin's Plot runs, or a sweep of them over percentages
// and seeds, and prints the series or their summary as CSV; optionally every run's series,
// a plot and how fast the runs adapt. The sweep library does the work; this file reads the
// arguments and puts the results on stdout, into files and on the terminal.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/heap.h>
#endif

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "options.h"
#include "plot_font.h"
#include "sweep/option_table.h"
#include "sweep/output_file.h"
#include "sweep/package.h"
#include "sweep/plot.h"
#include "sweep/sweep.h"
#include "tavrin_commit.h"

namespace {

void complain(const std::string& message) {
  std::fprintf(stderr, "tavrin-sim: %s\n", message.c_str());
}

// The first failure to write stdout, kept for the message at the end.
int stdoutErrno = 0;

bool writeStdout(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  if (stdoutErrno == 0) stdoutErrno = errno;
  return false;
}

// Flushes and closes stdout, so that a full disk or a closed pipe is not taken for success.
bool finishStdout() {
  if (std::fflush(stdout) != 0 && stdoutErrno == 0) stdoutErrno = errno;
  if (std::ferror(stdout) && stdoutErrno == 0) stdoutErrno = EIO;
  if (std::fclose(stdout) != 0 && stdoutErrno == 0) stdoutErrno = errno;
  if (stdoutErrno == 0) return true;
  complain(std::string("cannot write the results to stdout: ") + std::strerror(stdoutErrno));
  return false;
}

// Whether stderr is a terminal. Emscripten's C library takes every standard stream for
// one, so the WebAssembly build asks node.
bool stderrIsTerminal() {
#ifdef __EMSCRIPTEN__
  return EM_ASM_INT({ return require('tty').isatty(2) ? 1 : 0; }) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// Runs done of all, their rate and the time left, redrawn in place on a terminal.
class Progress {
 public:
  Progress(bool shown, std::size_t total) : shown_(shown), total_(total), start_(Clock::now()) {}

  // Redraws the line with d runs done, at most ten times a second.
  void show(std::size_t d) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - lastShown_ < std::chrono::milliseconds(100)) return;
    lastShown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? double(d) / seconds : 0;
    constexpr int kBar = 24;
    const int filled = int(double(kBar) * double(d) / double(total_));
    char bar[kBar + 1];
    for (int i = 0; i < kBar; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kBar] = 0;
    char left[32] = "";
    if (rate > 0 && d < total_) {
      const auto s = (unsigned long long)std::llround(double(total_ - d) / rate);
      std::snprintf(left, sizeof left, ", %llu:%02llu:%02llu left", s / 3600, s / 60 % 60, s % 60);
    }
    std::fprintf(stderr, "\r[%s] %zu/%zu runs, %.0f runs/s%s\x1b[K", bar, d, total_, rate, left);
    std::fflush(stderr);
  }
  void clear() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  std::size_t total_;
  Clock::time_point start_;
  Clock::time_point lastShown_{};
};

// The sweep's results on their way out: the summary to stdout, the runs table to its file,
// the progress to the terminal.
class ToolOutput : public sweep::Output {
 public:
  ToolOutput(sweep::OutputFile* runsFile, Progress& progress, bool keep)
      : runsFile_(runsFile), progress_(progress), keep_(keep) {}
  bool summary(std::string_view text) override {
    if (keep_) summaryText.append(text);
    return writeStdout(text);
  }
  bool runs(std::string_view text) override {
    if (keep_) {
      if (runsHeader.empty()) runsHeader = std::string(text.substr(0, text.find('\n')));
      runsHash.update(text);
      runsBytes += text.size();
    }
    return runsFile_->write(text);
  }
  void progress(std::size_t done, std::size_t) override { progress_.show(done); }

  // What the package takes: the summary's bytes, the runs table's header, count and hash.
  std::string summaryText, runsHeader;
  sweep::Sha256 runsHash;
  std::size_t runsBytes = 0;

 private:
  sweep::OutputFile* runsFile_;
  Progress& progress_;
  bool keep_;
};

// Whether path names nothing or an empty folder, which a package may replace.
bool packagePlaceFree(const std::string& path) {
  struct stat st;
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

// The package's files are written into a folder beside its place and renamed into it once
// every file and the descriptor are whole, so that no reader sees a descriptor naming a
// file that is not.
class PackageWriter {
 public:
  bool open(const std::string& target, std::string& error) {
    target_ = target;
    while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
    const std::size_t slash = target_.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern =
        parent + (slash == std::string::npos ? "/" : "") + "." + base + ".partial-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      error =
          "cannot create a folder beside " + sweep::quoted(target_) + ": " + std::strerror(errno);
      return false;
    }
    temporary_ = pattern;
    if (!protect(temporary_)) {
      error = "cannot write " + sweep::quoted(target_) + ": too long a name";
      return false;
    }
    // mkdtemp's folder is private; the package is as any other output the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0777 & ~mask);
    return true;
  }
  ~PackageWriter() {
    for (const int slot : slots_) sweep::keepOnSignal(slot);
    if (temporary_.empty()) return;
    for (const std::string& name : written_) unlink((temporary_ + "/" + name).c_str());
    rmdir(temporary_.c_str());
  }
  const std::string& folder() const { return temporary_; }

  bool add(const std::string& name, std::string_view bytes, std::string& error) {
    sweep::OutputFile file;
    if (!file.open(temporary_ + "/" + name, error)) return false;
    file.write(bytes);
    if (!file.commit(error)) return false;
    written_.push_back(name);
    if (!protect(temporary_ + "/" + name)) {
      error = "cannot write " + sweep::quoted(target_) + ": too many files";
      return false;
    }
    return true;
  }
  bool adopt(const std::string& name, std::string& error) {
    written_.push_back(name);
    if (protect(temporary_ + "/" + name)) return true;
    error = "cannot write " + sweep::quoted(target_) + ": too many files";
    return false;
  }

  bool finish(std::string& error) {
    if (const int fd = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
      fsync(fd);
      close(fd);
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      error = "cannot put the package in place at " + sweep::quoted(target_) + ": " +
              std::strerror(errno);
      return false;
    }
    temporary_.clear();
    for (const int slot : slots_) sweep::keepOnSignal(slot);
    slots_.clear();
    return true;
  }

 private:
  // An interrupting signal removes the folder and the files in it until it is in place.
  bool protect(const std::string& path) {
    const int slot = sweep::removeOnSignal(path);
    if (slot >= 0) slots_.push_back(slot);
    return slot >= 0;
  }
  std::string target_, temporary_;
  std::vector<std::string> written_;
  std::vector<int> slots_;
};

bool renderPicture(const sweep::Picture& picture, bool png, const std::vector<unsigned char>& font,
                   std::string& bytes) {
  if (!png) {
    bytes = sweep::renderSvg(picture);
    return true;
  }
  std::vector<unsigned char> out;
  std::string error;
  if (!sweep::renderPng(picture, font, out, error)) {
    complain("cannot draw the plot: " + error);
    return false;
  }
  bytes.assign(reinterpret_cast<const char*>(out.data()), out.size());
  return true;
}

bool isPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".png";
}

// The seed Tavrin's Plot would take now: the low 16 bits of the milliseconds of the
// monotonic clock, which is the tick count of a program without a window.
uint16_t clockSeed() {
  using namespace std::chrono;
  return uint16_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The memory this machine has, in bytes; in WebAssembly, what the module's heap may grow to.
std::size_t memoryAvailable() {
#ifdef __EMSCRIPTEN__
  return emscripten_get_heap_max();
#else
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::size_t>::max();
  return std::size_t(pages) * std::size_t(pageSize);
#endif
}

std::string gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

// A sweep that cannot fit is refused before anything runs.
bool fitsInMemory(std::size_t bytes, const std::string& what) {
  const std::size_t available = memoryAvailable();
  if (bytes <= available) return true;
  complain("this sweep would need " + gigabytes(double(bytes)) + " of memory at once (" + what +
           "), more than the " + gigabytes(double(available)) +
           " there is; run fewer seeds, conditions or generations at a time");
  return false;
}

int runSweep(SimOptions& options, const std::vector<std::string>& argv) {
  const auto started = std::chrono::steady_clock::now();
  const std::string startedAt = utcNow();
  const std::string command = sweep::shellQuoted(argv);
  const bool package = !options.packagePath.empty();
  if (package && !packagePlaceFree(options.packagePath)) {
    complain("--package needs a folder that does not exist or is empty, not " +
             sweep::quoted(options.packagePath));
    return 2;
  }
  // The conditions are checked, and counted before they are made, ahead of everything else.
  const std::size_t count = conditionCount(options.grid);
  const std::size_t seedCount = std::max<std::size_t>(1, options.seeds.size());
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(sweep::Condition);
  if (!fitsInMemory(
          count < limit ? count * sizeof(sweep::Condition) : limit * sizeof(sweep::Condition),
          std::to_string(count) + " conditions"))
    return 2;
  sweep::Request request;
  request.conditions = sweep::conditionsOf(options.grid);
  if (const std::string why = sweep::whyNot(request); !why.empty()) {
    complain(why + " (see --help)");
    return 2;
  }
  request.runsTable = !options.runsPath.empty();
  request.reach = options.reach;
  request.plot = !options.plotPath.empty() || package;
  request.plotEnd = !options.plotEndPath.empty() || package;
  request.threads = options.threads;
  request.seeds.resize(seedCount);  // the count is what matters here
  {
    int longest = 0;
    for (const sweep::Condition& c : request.conditions)
      longest = std::max(longest, c.generations());
    if (!fitsInMemory(sweep::bytesNeeded(request),
                      std::to_string(seedCount) + " runs of " + std::to_string(longest) +
                          " generations in a condition, on " +
                          std::to_string(sweep::threadsFor(options.threads)) + " threads"))
      return 2;
  }

  std::vector<std::unique_ptr<sweep::OutputFile>> outputs;
  auto openOutput = [&](const std::string& path) -> sweep::OutputFile* {
    if (path.empty()) return nullptr;
    outputs.push_back(std::make_unique<sweep::OutputFile>());
    std::string error;
    if (!outputs.back()->open(path, error)) {
      complain(error);
      return nullptr;
    }
    return outputs.back().get();
  };
  sweep::removeOutputsOnSignals();
  sweep::OutputFile* runsFile = openOutput(options.runsPath);
  sweep::OutputFile* plotFile = openOutput(options.plotPath);
  sweep::OutputFile* plotEndFile = openOutput(options.plotEndPath);
  sweep::OutputFile* reachFile = openOutput(options.reachPath);
  if ((!options.runsPath.empty() && !runsFile) || (!options.plotPath.empty() && !plotFile) ||
      (!options.plotEndPath.empty() && !plotEndFile) || (!options.reachPath.empty() && !reachFile))
    return 2;
  if (options.seeds.empty()) {
    const uint16_t seed = clockSeed();
    options.seeds.push_back(seed);
    std::fprintf(
        stderr,
        "tavrin-sim: no --seed given; seeded from the clock with %u (--seed %u repeats this run)\n",
        unsigned(seed), unsigned(seed));
  }
  const bool png = plotFile && isPng(options.plotPath);
  const bool endPng = plotEndFile && isPng(options.plotEndPath);
  std::vector<unsigned char> font;
  if ((png || endPng || package) && !loadPlotFont(font)) {
    complain("cannot find the font Liberation Sans for the PNG plot (Debian: fonts-liberation2)");
    return 1;
  }

  request.seeds = std::move(options.seeds);
  PackageWriter packageWriter;
  sweep::OutputFile packageRuns;
  std::string runsName;
  if (package) {
    std::string error;
    if (!packageWriter.open(options.packagePath, error)) {
      complain(error);
      return 2;
    }
    if (runsFile) {
      runsName = sweep::fileName("runs", request.conditions, request.seeds, {}, "csv");
      if (!packageRuns.open(packageWriter.folder() + "/" + runsName, error)) {
        complain(error);
        return 2;
      }
    }
  }
  Progress progress(!options.quiet && !sweep::isSingleRun(request) && stderrIsTerminal(),
                    request.conditions.size() * request.seeds.size());
  // With a package the runs table goes to both files through one output.
  class Tee : public sweep::Output {
   public:
    Tee(ToolOutput& a, sweep::OutputFile* b) : a_(a), b_(b) {}
    bool summary(std::string_view text) override { return a_.summary(text); }
    bool runs(std::string_view text) override { return a_.runs(text) && (!b_ || b_->write(text)); }
    void progress(std::size_t d, std::size_t t) override { a_.progress(d, t); }

   private:
    ToolOutput& a_;
    sweep::OutputFile* b_;
  };
  ToolOutput output(runsFile, progress, package);
  Tee tee(output, runsName.empty() ? nullptr : &packageRuns);
  sweep::Results results = sweep::run(request, tee);
  progress.clear();
  sweep::describePictures(results.plot, results.end, request.conditions, request.seeds,
                          request.reach, command);

  bool failed = !results.complete;
  if (!failed && options.reach) {
    if (reachFile) {
      reachFile->write(results.reachTable);
    } else {
      failed = !writeStdout("\n" + results.reachTable);
    }
  }
  std::string plotSvg, plotPng, endSvg, endPng_;
  if (!failed && request.plot) {
    const sweep::Picture picture = sweep::layOutPlot(results.plot);
    if ((png || package) && !renderPicture(picture, true, font, plotPng)) return 1;
    if ((plotFile && !png) || package) renderPicture(picture, false, font, plotSvg);
    if (plotFile) plotFile->write(png ? plotPng : plotSvg);
  }
  if (!failed && request.plotEnd) {
    const sweep::Picture picture = sweep::layOutEndPlot(results.end);
    if ((endPng || package) && !renderPicture(picture, true, font, endPng_)) return 1;
    if ((plotEndFile && !endPng) || package) renderPicture(picture, false, font, endSvg);
    if (plotEndFile) plotEndFile->write(endPng ? endPng_ : endSvg);
  }
  // stdout first: if the results did not get there, no file claims the sweep finished.
  // A file whose writing failed says why as it is committed, and the rest are dropped.
  if (!finishStdout()) return 1;
  for (const auto& output : outputs) {
    std::string error;
    if (!output->commit(error)) {
      complain(error);
      return 1;
    }
  }
  if (failed || !package) return failed ? 1 : 0;

  // The package: each file whole, the descriptor last, then the folder into place.
  std::vector<sweep::PackageFile> files;
  std::string error;
  const auto add = [&](const std::string& kind, std::optional<double> reach, const char* ext,
                       std::string_view bytes) {
    files.push_back(sweep::packageFileOf(
        sweep::fileName(kind, request.conditions, request.seeds, reach, ext), bytes));
    return packageWriter.add(files.back().path, bytes, error);
  };
  bool ok = add("summary", {}, "csv", output.summaryText);
  if (ok && request.reach) ok = add("reach", request.reach, "csv", results.reachTable);
  if (ok && !runsName.empty()) {
    ok = packageRuns.commit(error) && packageWriter.adopt(runsName, error);
    sweep::PackageFile f;
    f.path = runsName;
    f.format = "csv";
    f.mediatype = "text/csv";
    f.bytes = output.runsBytes;
    f.sha256 = output.runsHash.hex();
    f.columns = sweep::csvColumns(output.runsHeader);
    files.push_back(std::move(f));
  }
  ok = ok && add("plot", {}, "svg", plotSvg) && add("plot", {}, "png", plotPng) &&
       add("plot-end", request.reach, "svg", endSvg) &&
       add("plot-end", request.reach, "png", endPng_);
  if (!ok) {
    complain(error);
    return 1;
  }
  sweep::Provenance provenance;
  {
    char host[256] = "unknown";
    gethostname(host, sizeof host - 1);
    provenance.host = host;
    provenance.started = startedAt;
    provenance.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // How the program that ran was built: the native and the WebAssembly tool differ here.
    provenance.build = TAVRIN_BUILD_TYPE;
    provenance.threads = sweep::threadsFor(request.threads);
#ifdef __EMSCRIPTEN__
    // No getrusage in WebAssembly: the heap the module grew to is its peak, its CPU time
    // unknown.
    provenance.peakMemoryBytes = std::size_t(emscripten_get_heap_size());
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    provenance.peakMemoryBytes = std::size_t(usage.ru_maxrss) * 1024;
    provenance.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
  }
  const std::string descriptor =
      sweep::packageDescriptor({request.conditions, request.seeds, request.reach, argv},
                               {"tavrin-sim", TAVRIN_VERSION, TAVRIN_COMMIT}, files, provenance);
  if (!packageWriter.add("datapackage.json", descriptor, error) || !packageWriter.finish(error)) {
    complain(error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedArguments parsed = parseArguments({argv + 1, std::size_t(argc > 0 ? argc - 1 : 0)});
  switch (parsed.action) {
    case ParsedArguments::Action::Help:
      writeStdout(usageText());  // longer than stdio's buffer: a failure shows here
      return finishStdout() ? 0 : 1;
    case ParsedArguments::Action::Version:
      std::fputs("tavrin-sim " TAVRIN_VERSION "\n", stdout);
      return finishStdout() ? 0 : 1;
    case ParsedArguments::Action::Error: complain(parsed.error + " (see --help)"); return 2;
    case ParsedArguments::Action::Run: break;
  }
  // The command as written down names the tool, not where it ran from.
  std::vector<std::string> argvText{"tavrin-sim"};
  for (int i = 1; i < argc; ++i) argvText.emplace_back(argv[i]);
  return runSweep(parsed.options, argvText);
}

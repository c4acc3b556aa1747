// tavrin-sim: runs the experiment Tavrin's Plot runs, or a sweep of them over percentages
// and seeds, and prints the series or their summary as CSV; optionally every run's series,
// a plot and how fast the runs adapt. The sweep library does the work; this file reads the
// arguments and puts the results on stdout, into files and on the terminal.
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "options.h"
#include "plot_font.h"
#include "sweep/design.h"
#include "sweep/means.h"
#include "sweep/option_table.h"
#include "sweep/output_file.h"
#include "sweep/package.h"
#include "sweep/package_writer.h"
#include "sweep/plot.h"
#include "sweep/pool.h"
#include "sweep/shard.h"
#include "sweep/sweep.h"
#include "tavrin_commit.h"

namespace {

using sweep::Json;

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

// The sweep's results on their way out: the summary to stdout (and kept for the package),
// the runs table to its file and the package, the progress to the terminal. A summary of
// series read from packages is held until the last is read, whose hash may yet refuse them.
class ToolOutput : public sweep::Output {
 public:
  ToolOutput(sweep::OutputFile* runsFile, sweep::PackageWriter* package, Progress& progress,
             bool holdSummary)
      : runsFile_(runsFile), package_(package), progress_(progress), hold_(holdSummary) {}
  bool summary(std::string_view text) override {
    if (package_ || hold_) summaryText.append(text);
    return hold_ || writeStdout(text);
  }
  bool runs(std::string_view text) override {
    return (!runsFile_ || runsFile_->write(text)) && (!package_ || package_->runs(text));
  }
  void progress(std::size_t done, std::size_t) override { progress_.show(done); }
  bool means(const sweep::Condition& condition, std::span<const float> series) override {
    return !package_ || package_->means(condition, series);
  }

  std::string summaryText;

 private:
  sweep::OutputFile* runsFile_;
  sweep::PackageWriter* package_;
  Progress& progress_;
  bool hold_;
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

// A size in words: GB to a tenth, less than one in whole MB.
std::string gigabytes(double bytes) {
  char text[32];
  if (bytes >= 1e9)
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  else
    std::snprintf(text, sizeof text, "%.0f MB", std::ceil(bytes / 1e6));
  return text;
}

// A sweep's own figure with what the program takes besides: its buffers, stdio's, the
// threads' first allocations.
std::size_t withProgram(std::size_t bytes) {
  constexpr std::size_t kProgramBytes = std::size_t(32) << 20;
  return bytes > std::numeric_limits<std::size_t>::max() - kProgramBytes
             ? std::numeric_limits<std::size_t>::max()
             : bytes + kProgramBytes;
}

// A sweep that cannot fit is refused before anything runs.
bool fitsInMemory(std::size_t bytes, const std::string& what, unsigned threads) {
  bytes = withProgram(bytes);
  const std::size_t available = sweep::memoryAvailable(sweep::threadsFor(threads));
  if (bytes <= available) return true;
  complain("this sweep would need " + gigabytes(double(bytes)) + " of memory at once (" + what +
           "), more than the " + gigabytes(double(available)) +
           " there is; run fewer seeds, conditions or generations at a time");
  return false;
}

const sweep::ToolIdentity kTool{"tavrin-sim", TAVRIN_VERSION, TAVRIN_COMMIT};

// Where a sweep's results go besides stdout.
struct Destinations {
  std::string runsPath, plotPath, plotEndPath, reachPath, packagePath;  // empty: not asked for
  bool quiet = false;
};

Destinations destinationsOf(const auto& options) {
  return {options.runsPath,  options.plotPath,    options.plotEndPath,
          options.reachPath, options.packagePath, options.quiet};
}

// A package may take the place it is given only when that is free: said before anything runs.
bool packagePlaceFree(const Destinations& to) {
  if (to.packagePath.empty()) return true;
  const std::string why = sweep::PackageFolder::whyNot(to.packagePath);
  if (!why.empty()) complain(why);
  return why.empty();
}

// The sweep of the request's conditions (all valid), reach and threads over seeds (none: one
// from the clock), run here or read from source: the summary on stdout, the rest into to's
// files and package; design says the conditions are a design's, whose table the package
// holds and the pictures' command names; sourceBytes, what the source holds at once besides.
// The exit status.
int produce(sweep::Request& request, std::vector<uint16_t> seeds, const Destinations& to,
            sweep::SeriesSource* source, const std::vector<std::string>& argv,
            const sweep::Started& started, bool design = false, std::size_t sourceBytes = 0) {
  const bool package = !to.packagePath.empty();
  const std::size_t seedCount = std::max<std::size_t>(1, seeds.size());
  request.runsTable = !to.runsPath.empty();
  request.plot = !to.plotPath.empty() || package;
  request.plotEnd = !to.plotEndPath.empty() || package;
  request.seeds.resize(seedCount);  // the count is what matters here
  // Reading ahead is for speed: a merge that fits only without it goes without.
  request.readAhead = withProgram(sweep::bytesNeeded(request, true) + sourceBytes) <=
                      sweep::memoryAvailable(sweep::threadsFor(request.threads));
  if (!fitsInMemory(sweep::bytesNeeded(request, source != nullptr) + sourceBytes,
                    std::to_string(seedCount) + " runs of " +
                        std::to_string(sweep::longestGenerations(request.conditions)) +
                        " generations in a condition, on " +
                        std::to_string(sweep::threadsFor(request.threads)) + " threads",
                    request.threads))
    return 2;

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
  sweep::OutputFile* runsFile = openOutput(to.runsPath);
  sweep::OutputFile* plotFile = openOutput(to.plotPath);
  sweep::OutputFile* plotEndFile = openOutput(to.plotEndPath);
  sweep::OutputFile* reachFile = openOutput(to.reachPath);
  if ((!to.runsPath.empty() && !runsFile) || (!to.plotPath.empty() && !plotFile) ||
      (!to.plotEndPath.empty() && !plotEndFile) || (!to.reachPath.empty() && !reachFile))
    return 2;
  if (seeds.empty()) {
    const uint16_t seed = clockSeed();
    seeds.push_back(seed);
    std::fprintf(
        stderr,
        "tavrin-sim: no --seed given; seeded from the clock with %u (--seed %u repeats this run)\n",
        unsigned(seed), unsigned(seed));
  }
  const bool png = plotFile && isPng(to.plotPath);
  const bool endPng = plotEndFile && isPng(to.plotEndPath);
  std::vector<unsigned char> font;
  if ((png || endPng || package) && !loadPlotFont(font)) {
    complain("cannot find the font Liberation Sans for the PNG plot (Debian: fonts-liberation2)");
    return 1;
  }

  request.seeds = std::move(seeds);
  std::optional<sweep::PackageWriter> packageWriter;
  if (package) {
    packageWriter.emplace(request.conditions, request.seeds, request.reach, runsFile != nullptr,
                          design);
    if (std::string error; !packageWriter->open(to.packagePath, error)) {
      complain(error);
      return 2;
    }
  }
  Progress progress(!to.quiet && !sweep::isSingleRun(request) && stderrIsTerminal(),
                    request.conditions.size() * request.seeds.size());
  ToolOutput output(runsFile, packageWriter ? &*packageWriter : nullptr, progress,
                    source != nullptr);
  sweep::Results results = sweep::run(request, output, source);
  progress.clear();
  // A source's error is a package refused: nothing was written of it.
  if (!results.error.empty()) {
    complain(results.error);
    return source ? 2 : 1;
  }
  if (source && results.complete && !writeStdout(output.summaryText)) results.complete = false;
  // A design's pictures name the table its package holds.
  sweep::describePictures(results.plot, results.end, request.conditions, request.seeds,
                          request.reach,
                          sweep::designFileName(request.conditions, request.seeds, design));

  bool failed = !results.complete;
  // The package's files as they came, stopped by a full disk or the like.
  if (failed && packageWriter) {
    if (const std::string why = packageWriter->failure(); !why.empty()) {
      complain(why);
      return 1;
    }
  }
  if (!failed && request.reach) {
    if (reachFile) {
      reachFile->write(results.reachTable);
    } else {
      failed = !writeStdout("\n" + results.reachTable);
    }
  }
  if (!failed && plotFile) {
    std::string bytes;
    if (!renderPicture(sweep::layOutPlot(results.plot), png, font, bytes)) return 1;
    plotFile->write(bytes);
  }
  if (!failed && plotEndFile) {
    std::string bytes;
    if (!renderPicture(sweep::layOutEndPlot(results.end), endPng, font, bytes)) return 1;
    plotEndFile->write(bytes);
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

  // The package: each file whole, the descriptor last with where, when and at what cost the
  // sweep ran, then the folder into place.
  Json provenance = sweep::provenanceOf(argv, started, TAVRIN_BUILD_TYPE, request.threads);
  if (std::string error; !packageWriter->finish(output.summaryText, results, font, kTool,
                                                std::move(provenance), error)) {
    complain(error);
    return 1;
  }
  return 0;
}

// The runs of a shard on their way into its package, the progress to the terminal.
class ShardOutput : public sweep::PartOutput {
 public:
  ShardOutput(sweep::ShardWriter& writer, Progress& progress)
      : writer_(writer), progress_(progress) {}
  bool rows(std::size_t, const sweep::Condition& condition,
            std::span<const float> series) override {
    return writer_.rows(condition, series);
  }
  void progress(std::size_t done, std::size_t) override { progress_.show(done); }

 private:
  sweep::ShardWriter& writer_;
  Progress& progress_;
};

// Part of the sweep into its package, for a merge to make the sweep's files from.
int runShard(sweep::Request& request, std::vector<uint16_t> seeds, sweep::Shard shard, bool design,
             const SimOptions& options, const std::vector<std::string>& argv,
             const sweep::Started& started) {
  request.seeds = std::move(seeds);
  const std::size_t runs = request.conditions.size() * request.seeds.size();
  if (const std::string why = sweep::whyNotShard(runs, shard); !why.empty()) {
    complain(why);
    return 2;
  }
  const sweep::RunRange part = sweep::shardRuns(runs, shard);
  if (!fitsInMemory(sweep::bytesNeededForPart(request, part),
                    std::to_string(std::min(request.seeds.size(), part.count)) + " runs of " +
                        std::to_string(sweep::longestGenerations(request.conditions)) +
                        " generations in a condition, on " +
                        std::to_string(sweep::threadsFor(request.threads)) + " threads",
                    request.threads))
    return 2;
  sweep::removeOutputsOnSignals();
  sweep::ShardWriter writer(request.conditions, request.seeds, request.reach, shard, design);
  std::string error;
  if (!writer.open(options.packagePath, error)) {
    complain(error);
    return 2;
  }
  Progress progress(!options.quiet && stderrIsTerminal(), writer.runs().count);
  ShardOutput output(writer, progress);
  const bool ran = sweep::runPart(request, writer.runs(), output);
  progress.clear();
  if (!ran) error = writer.failure();
  if (!ran ||
      !writer.finish(kTool, sweep::provenanceOf(argv, started, TAVRIN_BUILD_TYPE, request.threads),
                     error)) {
    complain(error.empty() ? "cannot write shard " + sweep::shardText(shard) + " into " +
                                 sweep::quoted(options.packagePath)
                           : error);
    return 1;
  }
  return 0;
}

int runSweep(SimOptions& options, const std::vector<std::string>& argv) {
  const sweep::Started started;
  const Destinations to = destinationsOf(options);
  if (!packagePlaceFree(to)) return 2;
  // A design's rows are its conditions, and its seeds column the seeds.
  std::optional<sweep::Design> design;
  if (!options.designPath.empty()) {
    std::string error;
    design = sweep::readDesignFile(options.designPath, options.grid, error);
    if (!design) {
      complain(error + " (see --help)");
      return 2;
    }
    if (design->seeds && !options.seeds.empty()) {
      complain(
          "--seed, --seeds and --replicates cannot be combined with the design's seeds "
          "column (see --help)");
      return 2;
    }
    if (design->seeds) options.seeds = *design->seeds;
    if (options.shard && options.seeds.empty()) {
      complain(shardNeedsSeeds(true));
      return 2;
    }
  }
  // The conditions are checked, and counted before they are made, ahead of everything else.
  const std::size_t count = conditionCount(options.grid);
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(sweep::Condition);
  if (!fitsInMemory(
          count < limit ? count * sizeof(sweep::Condition) : limit * sizeof(sweep::Condition),
          std::to_string(count) + " conditions", options.threads))
    return 2;
  sweep::Request request;
  request.conditions = design ? std::move(design->conditions) : sweep::conditionsOf(options.grid);
  if (const std::string why = sweep::whyNot(request); !why.empty()) {
    complain(why + " (see --help)");
    return 2;
  }
  request.reach = options.reach;
  request.threads = options.threads;
  if (options.shard)
    return runShard(request, std::move(options.seeds), *options.shard, design.has_value(), options,
                    argv, started);
  return produce(request, std::move(options.seeds), to, nullptr, argv, started, design.has_value());
}

// The sweep made from pooled means (what names them in messages): its conditions (a design's
// rows when design), reach threshold and seeds, the series read from series, which holds
// sourceBytes at once.
int producePooled(const std::vector<sweep::Condition>& conditions, bool design,
                  std::optional<double> reach, std::vector<uint16_t> seeds, const char* what,
                  sweep::SeriesSource& series, std::size_t sourceBytes, const MergeOptions& options,
                  const Destinations& to, const std::vector<std::string>& argv,
                  const sweep::Started& started) {
  if (!to.reachPath.empty() && !reach) {
    complain(std::string("--reach-out needs --reach, the fitness to reach, as ") + what +
             " have none");
    return 2;
  }
  sweep::Request request;
  request.conditions = conditions;
  request.reach = reach;
  request.threads = options.threads;
  return produce(request, std::move(seeds), to, &series, argv, started, design, sourceBytes);
}

// A sweep's shards put together: --missing lists those still to run; otherwise, with every one
// there, the sweep made from their means.
int mergeShards(std::vector<sweep::PackageSource> sources, const MergeOptions& options,
                const Destinations& to, const std::vector<std::string>& argv,
                const sweep::Started& started) {
  sweep::ShardPool pool;
  if (const std::string why =
          sweep::poolShards(std::move(sources), TAVRIN_VERSION, options.reach, pool);
      !why.empty()) {
    complain(why);
    return 2;
  }
  if (options.missing) {
    std::string text;
    for (const uint32_t k : pool.missing) text += sweep::shardText({k, pool.count}) + "\n";
    writeStdout(text);
    return finishStdout() ? 0 : 1;
  }
  if (!pool.missing.empty()) {
    std::string list;
    for (std::size_t i = 0; i < pool.missing.size() && i < 10; ++i)
      list += (i ? ", " : "") + sweep::shardText({pool.missing[i], pool.count});
    if (pool.missing.size() > 10)
      list += " and " + std::to_string(pool.missing.size() - 10) + " more";
    complain(std::string(pool.missing.size() == 1 ? "shard " : "shards ") + list +
             (pool.missing.size() == 1 ? " is" : " are") + " missing (merge --missing lists them)");
    return 2;
  }
  sweep::ShardSeries series(pool);
  std::size_t rowBytes = 0;
  for (const sweep::PackageSource& s : pool.sources)
    rowBytes = std::max(rowBytes, s.shape.columns * sizeof(float));
  return producePooled(pool.conditions, pool.design, pool.reach, pool.seeds, "these shards", series,
                       std::max(sweep::kShardReadBytes, rowBytes), options, to, argv, started);
}

// The packages' folders read and pooled, then the sweep over the union of their seeds made
// from their means; a package that cannot be read or pooled is refused before anything is
// written.
int runMerge(const MergeOptions& options, const std::vector<std::string>& argv) {
  const sweep::Started started;
  const Destinations to = destinationsOf(options);
  if (!packagePlaceFree(to)) return 2;
  std::vector<sweep::PackageSource> sources(options.folders.size());
  for (std::size_t i = 0; i < sources.size(); ++i)
    if (const std::string why =
            sweep::openPackage(options.folders[i], sources[i], sweep::MeansCheck::AsRead);
        !why.empty()) {
      complain(why);
      return 2;
    }
  // A sweep's shards, when any folder holds one: they are put together by their part, not
  // pooled as blocks of seeds.
  if (std::any_of(sources.begin(), sources.end(),
                  [](const sweep::PackageSource& s) { return s.contents.shard.has_value(); }))
    return mergeShards(std::move(sources), options, to, argv, started);
  if (options.missing) {
    complain("--missing lists the shards of a sweep still to run; " +
             sweep::quoted(options.folders.front()) + " is a package of a whole sweep");
    return 2;
  }
  sweep::Pool pool;
  if (const std::string why =
          sweep::poolPackages(std::move(sources), TAVRIN_VERSION, options.reach, pool);
      !why.empty()) {
    complain(why);
    return 2;
  }
  sweep::PoolSeries series(pool);
  // It reads a package's rows of a condition at once.
  std::size_t blockBytes = 0;
  for (const sweep::PackageSource& s : pool.sources)
    blockBytes = std::max(blockBytes, s.contents.seeds.size() * s.shape.columns * sizeof(float));
  return producePooled(pool.conditions, pool.design, pool.reach, pool.seeds, "these packages",
                       series, blockBytes, options, to, argv, started);
}

int runTool(int argc, char** argv) {
  // The command as written down names the tool, not where it ran from.
  std::vector<std::string> argvText{"tavrin-sim"};
  for (int i = 1; i < argc; ++i) argvText.emplace_back(argv[i]);
  if (argc > 1 && std::string_view(argv[1]) == "merge") {
    ParsedMerge merge = parseMergeArguments({argv + 2, std::size_t(argc - 2)});
    switch (merge.action) {
      case ParsedArguments::Action::Help: writeStdout(usageText()); return finishStdout() ? 0 : 1;
      case ParsedArguments::Action::Version:
        std::fputs("tavrin-sim " TAVRIN_VERSION "\n", stdout);
        return finishStdout() ? 0 : 1;
      case ParsedArguments::Action::Error: complain(merge.error + " (see --help)"); return 2;
      case ParsedArguments::Action::Run: break;
    }
    return runMerge(merge.options, argvText);
  }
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
  return runSweep(parsed.options, argvText);
}

}  // namespace

// What nothing else catches (memory run out) ends the run in one line, as any failure does.
int main(int argc, char** argv) {
  try {
    return runTool(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavrin-sim: stopped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tavrin-sim: stopped\n");
  }
  return 1;
}

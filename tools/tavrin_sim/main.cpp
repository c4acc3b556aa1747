// tavrin-sim: runs the experiment Tavrin's Plot runs, or a sweep of them over percentages
// and seeds, and prints the series or their summary as CSV; optionally every run's series,
// a plot and how fast the runs adapt. The work is shared out over threads; the output is
// the same bytes whatever their number.
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "options.h"
#include "output_file.h"
#include "plot.h"
#include "plot_font.h"
#include "sweep.h"
#include "tavrin/windows.h"

namespace {

void complain(const std::string& message) {
  std::fprintf(stderr, "tavrin-sim: %s\n", message.c_str());
}

// The first failure to write stdout, kept for the message at the end.
int stdoutErrno = 0;

bool writeStdout(const std::string& text) {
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

// A WebAssembly build without shared memory cannot start threads: there the work runs on
// this thread, in the same order of results, so the bytes are the same as with threads.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// Runs task(i, worker) for every i below count on up to `threads` threads; this thread
// waits and calls idle() about ten times a second until all are done.
void parallelFor(unsigned threads, std::size_t count,
                 const std::function<void(std::size_t, unsigned)>& task,
                 const std::function<void()>& idle) {
  if constexpr (!kThreads) {
    for (std::size_t i = 0; i < count; ++i) {
      task(i, 0);
      if (i % 64 == 63) idle();
    }
    return;
  }
  const auto workers = unsigned(std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = workers;
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&, w] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) task(i, w);
      const std::lock_guard lock(mutex);
      if (--running == 0) finished.notify_one();
    });
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      lock.unlock();
      idle();
      lock.lock();
    }
  }
  for (std::thread& t : pool) t.join();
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
  std::atomic<std::size_t> done{0};

  // Redraws the line, at most ten times a second.
  void show() {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - lastShown_ < std::chrono::milliseconds(100)) return;
    lastShown_ = now;
    const std::size_t d = done.load();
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

bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".png";
}

constexpr std::size_t kSeedsPerTask = 64;
constexpr std::size_t kSeedsPerTextTask = 512;

int runSweep(SimOptions& options) {
  std::vector<std::unique_ptr<OutputFile>> outputs;
  auto openOutput = [&](const std::string& path) -> OutputFile* {
    if (path.empty()) return nullptr;
    outputs.push_back(std::make_unique<OutputFile>());
    std::string error;
    if (!outputs.back()->open(path, error)) {
      complain(error);
      return nullptr;
    }
    return outputs.back().get();
  };
  removeOutputsOnSignals();
  OutputFile* runsFile = openOutput(options.runsPath);
  OutputFile* plotFile = openOutput(options.plotPath);
  OutputFile* reachFile = openOutput(options.reachPath);
  if ((!options.runsPath.empty() && !runsFile) || (!options.plotPath.empty() && !plotFile) ||
      (!options.reachPath.empty() && !reachFile))
    return 2;
  if (options.seeds.empty()) {
    const uint16_t seed = LOWORD(GetTickCount());
    options.seeds.push_back(seed);
    std::fprintf(
        stderr,
        "tavrin-sim: no --seed given; seeded from the clock with %u (--seed %u repeats this run)\n",
        unsigned(seed), unsigned(seed));
  }
  const bool png = plotFile && endsWithPng(options.plotPath);
  std::vector<unsigned char> font;
  if (png && !loadPlotFont(font)) {
    complain("cannot find the font Liberation Sans for the PNG plot (Debian: fonts-liberation2)");
    return 1;
  }

  const std::vector<int16_t>& percents = options.percents;
  const std::vector<uint16_t>& seeds = options.seeds;
  const std::size_t runsPerPercent = seeds.size();
  const bool single = percents.size() * runsPerPercent == 1;
  const unsigned threads = !kThreads         ? 1u
                           : options.threads ? options.threads
                                             : std::max(1u, std::thread::hardware_concurrency());
  Progress progress(!options.quiet && !single && stderrIsTerminal(),
                    percents.size() * runsPerPercent);

  std::string text, reachText;
  if (!single) sweep::appendSummaryHeader(text);
  if (runsFile) {
    std::string header;
    sweep::appendRunsHeader(header);
    runsFile->write(header);
  }
  if (options.reach) sweep::appendReachHeader(reachText);
  const double t975 = runsPerPercent >= 2 ? sweep::studentT975(int(runsPerPercent - 1)) : 0;

  std::vector<Experiment> experiments(threads);
  std::vector<float> series(runsPerPercent * sweep::kGenerations);  // one percentage's runs
  // One generation's values per summarising thread; there are never more than generations.
  std::vector<std::vector<float>> columns(std::min<std::size_t>(threads, sweep::kGenerations),
                                          std::vector<float>(runsPerPercent));
  sweep::GenerationSummary summaries[sweep::kGenerations];
  sweep::PlotData plot;
  plot.runsPerPercent = runsPerPercent;
  const auto showProgress = [&] { progress.show(); };
  bool failed = false;

  for (const int16_t percent : percents) {
    const std::size_t runTasks = (runsPerPercent + kSeedsPerTask - 1) / kSeedsPerTask;
    parallelFor(
        threads, runTasks,
        [&](std::size_t task, unsigned worker) {
          const std::size_t first = task * kSeedsPerTask;
          const std::size_t count = std::min(kSeedsPerTask, runsPerPercent - first);
          sweep::runSeeds(experiments[worker], percent, options.overrides,
                          std::span(seeds).subspan(first, count),
                          &series[first * sweep::kGenerations]);
          progress.done += count;
        },
        showProgress);

    progress.show();  // a percentage may take less than a tick of parallelFor

    sweep::PlotCurve curve;
    curve.percent = percent;
    if (single) {
      sweep::appendSeriesCsv(text, series.data());
      std::copy_n(series.data(), sweep::kGenerations, curve.mean);
      std::copy_n(series.data(), sweep::kGenerations, curve.p05);
      std::copy_n(series.data(), sweep::kGenerations, curve.p95);
    } else {
      parallelFor(
          threads, sweep::kGenerations,
          [&](std::size_t g, unsigned worker) {
            std::vector<float>& column = columns[worker];
            for (std::size_t i = 0; i < runsPerPercent; ++i)
              column[i] = series[i * sweep::kGenerations + g];
            summaries[g] = sweep::summariseGeneration(column, t975);
          },
          showProgress);
      for (int g = 0; g < sweep::kGenerations; ++g) {
        sweep::appendSummaryRow(text, percent, g, summaries[g]);
        curve.mean[g] = float(summaries[g].mean);
        curve.p05[g] = float(summaries[g].p05);
        curve.p95[g] = float(summaries[g].p95);
      }
    }
    if (plotFile) plot.curves.push_back(curve);
    if (options.reach)
      sweep::appendReachRow(reachText, percent, *options.reach,
                            sweep::summariseReach(series, runsPerPercent, *options.reach));
    if (!writeStdout(text)) {
      failed = true;
      break;
    }
    text.clear();

    if (runsFile) {
      // Formatted in slices on the threads, written in order: a slice's text at a time per thread.
      const std::size_t textTasks = (runsPerPercent + kSeedsPerTextTask - 1) / kSeedsPerTextTask;
      const std::size_t batch = std::size_t(threads) * 4;
      std::vector<std::string> slices(batch);
      for (std::size_t begin = 0; begin < textTasks && !failed; begin += batch) {
        const std::size_t n = std::min(batch, textTasks - begin);
        parallelFor(
            threads, n,
            [&](std::size_t k, unsigned) {
              const std::size_t first = (begin + k) * kSeedsPerTextTask;
              const std::size_t count = std::min(kSeedsPerTextTask, runsPerPercent - first);
              slices[k].clear();
              sweep::appendRunsRows(slices[k], percent, std::span(seeds).subspan(first, count),
                                    &series[first * sweep::kGenerations]);
            },
            showProgress);
        for (std::size_t k = 0; k < n && !failed; ++k) failed = !runsFile->write(slices[k]);
      }
      if (failed) break;
    }
  }
  progress.clear();

  if (!failed && options.reach) {
    if (reachFile) {
      reachFile->write(reachText);
    } else {
      failed = !writeStdout("\n" + reachText);
    }
  }
  if (!failed && plotFile) {
    const sweep::Picture picture = sweep::layOutPlot(plot);
    if (png) {
      std::vector<unsigned char> bytes;
      std::string error;
      if (!sweep::renderPng(picture, font, bytes, error)) {
        complain("cannot draw the plot: " + error);
        return 1;
      }
      plotFile->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      plotFile->write(sweep::renderSvg(picture));
    }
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
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedArguments parsed = parseArguments({argv + 1, std::size_t(argc > 0 ? argc - 1 : 0)});
  switch (parsed.action) {
    case ParsedArguments::Action::Help:
      std::fputs(usageText(), stdout);
      return finishStdout() ? 0 : 1;
    case ParsedArguments::Action::Version:
      std::fputs("tavrin-sim " TAVRIN_VERSION "\n", stdout);
      return finishStdout() ? 0 : 1;
    case ParsedArguments::Action::Error: complain(parsed.error + " (see --help)"); return 2;
    case ParsedArguments::Action::Run: break;
  }
  return runSweep(parsed.options);
}

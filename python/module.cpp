// _tavrin: the sweep library for Python. Sweeps are parsed by tavrin-sim's own parser from
// the words of its command line, run by the library's sweep with the GIL released into one
// array that numpy is handed without a copy, and written as tavrin-sim's package. The
// Python side (tavrin/__init__.py) turns keywords into those words and arrays into frames.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "plot_font.h"
#include "sweep/csv.h"
#include "sweep/design.h"
#include "sweep/means.h"
#include "sweep/option_table.h"
#include "sweep/output_file.h"
#include "sweep/package.h"
#include "sweep/package_writer.h"
#include "sweep/reach.h"
#include "sweep/runs.h"
#include "sweep/shard.h"
#include "sweep/sweep.h"
#include "tavrin_commit.h"

namespace py = pybind11;

namespace {

// What made the files: the library of tavrin-sim, whose files they are.
const sweep::ToolIdentity kTool{"tavrin-sim", TAVRIN_VERSION, TAVRIN_COMMIT};

// The memory a sweep may take, as tavrin-sim counts it (the machine's, within the process's
// limits), on the threads a sweep uses when it is given none.
std::size_t memoryAvailable() { return sweep::memoryAvailable(sweep::threadsFor(0)); }

// The sweep's words parsed as tavrin-sim parses them: a ValueError with the tool's message.
SimOptions parse(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  args.reserve(words.size());
  for (const std::string& w : words) args.push_back(w.c_str());
  ParsedArguments parsed = parseArguments(args);
  if (parsed.action != ParsedArguments::Action::Run)
    throw py::value_error(parsed.action == ParsedArguments::Action::Error
                              ? parsed.error
                              : "--help and --version are no options of a sweep");
  return std::move(parsed.options);
}

// "K/N" read as tavrin-sim's --shard reads it: a ValueError with its message.
sweep::Shard shardOf(const std::string& part) {
  std::string error;
  const auto parsed = sweep::parsePart(sweep::option(sweep::kShard), part, error);
  if (!parsed) throw py::value_error(error);
  return {uint32_t(parsed->first), uint32_t(parsed->second)};
}

// A sweep's words (and its design's table) parsed and checked as tavrin-sim checks them,
// ValueError with its message; design says the conditions are the table's rows.
struct ParsedSweep {
  sweep::Request request;
  bool design = false;
};
ParsedSweep parseSweep(const std::vector<std::string>& words,
                       const std::optional<std::string>& designText) {
  SimOptions options = parse(words);
  ParsedSweep out;
  sweep::Request& request = out.request;
  if (designText) {
    std::string error;
    std::optional<sweep::Design> design = sweep::readDesign(*designText, options.grid, error);
    if (!design) throw py::value_error(error);
    if (design->seeds && !options.seeds.empty())
      throw py::value_error(
          "--seed, --seeds and --replicates cannot be combined with the design's seeds "
          "column");
    if (design->seeds) options.seeds = *design->seeds;
    request.conditions = std::move(design->conditions);
    out.design = true;
  } else {
    const std::size_t count = conditionCount(options.grid);
    if (count > memoryAvailable() / sizeof(sweep::Condition))
      throw py::value_error("this sweep would need more memory than there is for its " +
                            std::to_string(count) + " conditions");
    request.conditions = sweep::conditionsOf(options.grid);
  }
  if (options.seeds.empty())
    throw py::value_error("a sweep from Python needs --seed, --seeds or --replicates");
  if (const std::string why = sweep::whyNot(request); !why.empty()) throw py::value_error(why);
  request.seeds = options.seeds;
  request.reach = std::nullopt;
  request.plot = true;
  request.threads = options.threads;
  return out;
}

// A pending signal (Ctrl+C) looked for, with the GIL taken for a moment, between the pieces of
// a long piece of work that runs without it, at most twenty times a second: its handler is
// run, and the exception it raises (KeyboardInterrupt) kept to be raised when the work is
// abandoned.
class SignalWatch {
 public:
  // With the GIL released; now looks at once rather than when the last look is 50 ms old.
  bool pending(bool now = false) {
    if (error_) return true;
    const auto t = std::chrono::steady_clock::now();
    if (!now && t < next_) return false;
    next_ = t + std::chrono::milliseconds(50);
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0) return false;
    error_ = std::make_unique<py::error_already_set>();
    return true;
  }
  // With the GIL held: the kept exception, if there is one.
  void raise() {
    if (!error_) return;
    error_->restore();
    error_.reset();
    throw py::error_already_set();
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
  std::unique_ptr<py::error_already_set> error_;
};

// Every run of a sweep, held: the means as conditions × seeds × the longest generations
// (NaN past a shorter condition's), the summary's text and the plot's curves.
class HeldSweep : public sweep::Output {
 public:
  // words as tavrin-sim takes them, with "--design design.csv" for a design, whose table is
  // then designText.
  HeldSweep(std::vector<std::string> words, const std::optional<std::string>& designText)
      : words_(std::move(words)) {
    ParsedSweep parsed = parseSweep(words_, designText);
    request_ = std::move(parsed.request);
    design_ = parsed.design;
    for (const sweep::Condition& c : request_.conditions)
      longest_ = std::max(longest_, std::size_t(c.generations()));
    const std::size_t perCondition = request_.seeds.size() * longest_;
    if (perCondition != 0 &&
        request_.conditions.size() > memoryAvailable() / sizeof(float) / perCondition)
      throw py::value_error("this sweep would keep more means than there is memory for: " +
                            std::to_string(request_.conditions.size()) + " conditions of " +
                            std::to_string(request_.seeds.size()) + " seeds and " +
                            std::to_string(longest_) + " generations");
    means_.reset(new float[request_.conditions.size() * perCondition]);
    for (std::size_t i = 0; i < request_.conditions.size(); ++i)
      if (std::size_t(request_.conditions[i].generations()) != longest_)
        std::fill_n(&means_[i * perCondition], perCondition,
                    std::numeric_limits<float>::quiet_NaN());
  }

  // Runs the sweep with the GIL released; progress(done, total) is called with it about ten
  // times a second, and a pending signal's handler (Ctrl+C's KeyboardInterrupt) is run then.
  void run(py::object progress) { produce(std::move(progress), nullptr); }

  // The sweep made from the packages of its shards instead of running it, as tavrin-sim
  // merge makes it: each shard (name for messages, index, descriptor text, means file's
  // bytes) read and checked as merge checks a shard's folder, every one of count once, all
  // of this sweep; ValueError naming the shard at fault.
  void merge(const py::list& shards, uint32_t count) {
    std::vector<GivenShard> given;
    for (const py::handle item : shards) {
      const auto t = item.cast<py::tuple>();
      if (t.size() != 4 || !PyBytes_Check(t[3].ptr()))
        throw py::type_error("a shard is (name, index, descriptor, means bytes)");
      char* bytes = nullptr;
      Py_ssize_t size = 0;
      PyBytes_AsStringAndSize(t[3].ptr(), &bytes, &size);
      // The bytes are the list's, which the caller holds until this returns.
      given.push_back({t[0].cast<std::string>(), t[1].cast<uint32_t>(), t[2].cast<std::string>(),
                       std::string_view(bytes, std::size_t(size))});
    }
    sweep::ShardPool pool;
    std::string error;
    {
      py::gil_scoped_release released;
      error = poolGiven(given, count, pool);
    }
    if (!error.empty()) throw py::value_error(error);
    sweep::ShardSeries series(pool);
    produce(py::none(), &series);
  }

  bool summary(std::string_view text) override {
    summary_.append(text);
    return true;
  }
  bool runs(std::string_view) override { return true; }
  void progress(std::size_t done, std::size_t total) override {
    py::gil_scoped_acquire held;
    if (failure_) return;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!progress_.is_none()) progress_(done, total);
    } catch (py::error_already_set& e) {
      failure_ = std::make_unique<py::error_already_set>(std::move(e));
    }
  }
  bool stopped() override { return bool(failure_); }
  float* seriesOf(std::size_t condition) override {
    if (std::size_t(request_.conditions[condition].generations()) != longest_) return nullptr;
    return &means_[condition * request_.seeds.size() * longest_];
  }
  // Conditions come in order, each once: a shorter one's runs are copied into its rows.
  bool means(const sweep::Condition& condition, std::span<const float> series) override {
    const std::size_t index = meansSeen_++;
    const auto g = std::size_t(condition.generations());
    if (g == longest_) return true;
    float* to = &means_[index * request_.seeds.size() * longest_];
    for (std::size_t s = 0; s < request_.seeds.size(); ++s)
      std::copy_n(&series[s * g], g, to + s * longest_);
    return true;
  }

  py::array means(py::object self) const {
    const std::size_t c = request_.conditions.size(), s = request_.seeds.size(), g = longest_;
    py::array a(
        py::dtype::of<float>(),
        std::vector<py::ssize_t>{py::ssize_t(c), py::ssize_t(s), py::ssize_t(g)},
        std::vector<py::ssize_t>{py::ssize_t(s * g * sizeof(float)), py::ssize_t(g * sizeof(float)),
                                 py::ssize_t(sizeof(float))},
        means_.get(), std::move(self));
    // The summary was made from these values: they are not to change under it.
    a.attr("flags").attr("writeable") = false;
    return a;
  }

  // The options of every condition, column by column: percent and every model setting.
  py::dict conditions() const {
    py::dict out;
    std::vector<int> percents;
    for (const sweep::Condition& c : request_.conditions) percents.push_back(c.percent);
    out["percent"] = percents;
    for (int k = 0; k < sweep::kModelSettingCount; ++k) {
      const auto s = sweep::ModelSetting(k);
      if (s == sweep::ModelSetting::Fitness || s == sweep::ModelSetting::Crossover) {
        std::vector<std::string> words;
        for (const sweep::Condition& c : request_.conditions) {
          words.emplace_back();
          sweep::appendSettingValue(words.back(), s, c.model);
        }
        out[sweep::columnOf(s)] = words;
      } else {
        std::vector<int32_t> values;
        for (const sweep::Condition& c : request_.conditions)
          values.push_back(sweep::valueOf(c.model, s));
        out[sweep::columnOf(s)] = values;
      }
    }
    return out;
  }

  // The columns that tell conditions apart in every table, after percent.
  std::vector<std::string> keyColumns() const {
    std::vector<std::string> out;
    for (int k = 0; k < sweep::kModelSettingCount; ++k)
      if (!request_.conditions.empty() && request_.conditions[0].columns >> k & 1)
        out.emplace_back(sweep::columnOf(sweep::ModelSetting(k)));
    return out;
  }
  std::vector<int> generations() const {
    std::vector<int> out;
    for (const sweep::Condition& c : request_.conditions) out.push_back(c.generations());
    return out;
  }
  const std::vector<uint16_t>& seeds() const { return request_.seeds; }

  // Why the sweep cannot be made of count shards, in one line, or empty: the partition's
  // rule, and whether merge would read a shard of it back (its descriptor, as a worker
  // writes it, checked as merge checks one), asked before any runs.
  std::string whyNotShards(uint32_t count) const {
    const std::size_t runs = request_.conditions.size() * request_.seeds.size();
    const sweep::Shard shard{0, count};
    if (std::string why = sweep::whyNotShard(runs, shard); !why.empty()) return why;
    const std::size_t rows = sweep::shardRuns(runs, shard).count;
    const std::size_t bytes = sweep::npyHeader(rows, longest_).size() + rows * longest_ * 4;
    const sweep::Json descriptor = sweep::shardDescriptor(
        request_.conditions, request_.seeds, request_.reach, shard,
        sweep::packageFileOf(sweep::shardFileName(request_.conditions, request_.seeds, shard),
                             bytes, std::string(64, '0')),
        kTool, design_);
    sweep::PackageContents contents;
    if (std::string why = sweep::readDescriptor(sweep::jsonText(descriptor), contents);
        !why.empty())
      return "tavrin-sim merge would refuse this sweep's shards: their descriptor " + why;
    return {};
  }
  const std::string& summaryText() const { return summary_; }
  const std::vector<std::string>& words() const { return words_; }

  std::span<const float> seriesOf(std::size_t condition, std::vector<float>& scratch) const {
    const auto g = std::size_t(request_.conditions[condition].generations());
    const std::size_t s = request_.seeds.size();
    const float* from = &means_[condition * s * longest_];
    if (g == longest_) return {from, s * g};
    scratch.resize(s * g);
    for (std::size_t r = 0; r < s; ++r) std::copy_n(from + r * longest_, g, &scratch[r * g]);
    return scratch;
  }

  // The reach table at a threshold, as tavrin-sim's --reach writes it.
  std::string reachText(double threshold, std::vector<sweep::ReachSummary>* kept = nullptr) const {
    std::string out =
        sweep::reachHeader(request_.conditions.empty() ? 0 : request_.conditions[0].columns);
    std::vector<float> scratch;
    for (std::size_t i = 0; i < request_.conditions.size(); ++i) {
      const sweep::Condition& c = request_.conditions[i];
      const sweep::ReachSummary r = sweep::summariseReach(
          seriesOf(i, scratch), request_.seeds.size(), threshold, c.generations());
      sweep::appendReachRow(out, c, threshold, r);
      if (kept) kept->push_back(r);
    }
    return out;
  }

  // The first generation of each run that reaches the threshold, NaN for none.
  py::array_t<double> firstReaching(double threshold) const {
    const std::size_t c = request_.conditions.size(), s = request_.seeds.size();
    py::array_t<double> out({c, s});
    double* to = out.mutable_data();
    {
      py::gil_scoped_release released;
      for (std::size_t i = 0; i < c; ++i)
        for (std::size_t r = 0; r < s; ++r) {
          const std::optional<int> first = sweep::firstReaching(
              &means_[(i * s + r) * longest_], request_.conditions[i].generations(), threshold);
          to[i * s + r] = first ? double(*first) : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return out;
  }

  // The table a design's package holds and its command names.
  std::string designName() const {
    return sweep::designFileName(request_.conditions, request_.seeds, design_);
  }

  // The command line of tavrin-sim that makes the same bytes, with a reach threshold or none.
  std::string command(std::optional<double> reach) const {
    return sweep::commandOf(request_.conditions, request_.seeds, reach, designName());
  }

  // The files of tavrin-sim --package for the same sweep, with the reach table for a
  // threshold and the runs table when asked for; frontEnd names the interpreter for the
  // provenance.
  void write(const std::string& folder, std::optional<double> reach, bool withRuns,
             const std::string& frontEnd) const {
    if (const std::string why = sweep::PackageFolder::whyNot(folder); !why.empty())
      throw py::value_error(why);
    std::string error;
    SignalWatch watch;
    {
      py::gil_scoped_release released;
      error = writeFiles(folder, reach, withRuns, frontEnd, watch);
    }
    watch.raise();
    if (!error.empty()) throw std::runtime_error(error);
  }

 private:
  struct GivenShard {
    std::string name;
    uint32_t index;
    std::string descriptor;
    std::string_view means;
  };

  void produce(py::object progress, sweep::SeriesSource* source) {
    progress_ = std::move(progress);
    sweep::Results results;
    {
      py::gil_scoped_release released;
      results = sweep::run(request_, *this, source);
    }
    progress_ = py::none();
    if (failure_) {
      failure_->restore();
      failure_.reset();
      throw py::error_already_set();
    }
    if (!results.error.empty()) throw py::value_error(results.error);
    if (!results.complete) throw std::runtime_error("the sweep stopped before its end");
    plot_ = std::move(results.plot);
  }

  // The shards opened and pooled as tavrin-sim merge pools their folders, then held to this
  // sweep: empty, or one line naming the shard at fault.
  std::string poolGiven(const std::vector<GivenShard>& given, uint32_t count,
                        sweep::ShardPool& pool) const {
    std::vector<sweep::PackageSource> sources(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
      const GivenShard& g = given[i];
      const std::string_view bytes = g.means;
      const auto read = [bytes](std::size_t at, void* out, std::size_t n) {
        if (at > bytes.size() || n > bytes.size() - at) return false;
        std::memcpy(out, bytes.data() + at, n);
        return true;
      };
      if (std::string why =
              sweep::openPackage(g.name, g.descriptor, bytes.size(), read, sources[i]);
          !why.empty())
        return why;
      const std::optional<sweep::Shard>& held = sources[i].contents.shard;
      const sweep::Shard wanted{g.index, count};
      if (held != wanted)
        return sweep::quoted(g.name) + " holds " +
               (held ? "shard " + sweep::shardText(*held) : std::string("a whole sweep")) +
               ", not shard " + sweep::shardText(wanted);
    }
    if (std::string why = sweep::poolShards(std::move(sources), TAVRIN_VERSION, std::nullopt, pool);
        !why.empty())
      return why;
    if (!pool.missing.empty() || pool.count != count)
      return "shard " + sweep::shardText({pool.missing.empty() ? 0 : pool.missing[0], count}) +
             " is missing";
    const std::string ours =
        sweep::commandOf(request_.conditions, request_.seeds, {}, designName());
    const std::string theirs =
        sweep::commandOf(pool.conditions, pool.seeds, {},
                         sweep::designFileName(pool.conditions, pool.seeds, pool.design));
    if (pool.seeds != request_.seeds || pool.design != design_ || theirs != ours ||
        !std::equal(pool.conditions.begin(), pool.conditions.end(), request_.conditions.begin(),
                    request_.conditions.end(), sweep::sameCondition))
      return sweep::quoted(given.front().name) + " is of another sweep: " + sweep::quoted(theirs) +
             ", not " + sweep::quoted(ours);
    return {};
  }

  // The files, or the reason they are not; a write that a signal stopped leaves nothing.
  std::string writeFiles(const std::string& folder, std::optional<double> reach, bool withRuns,
                         const std::string& frontEnd, SignalWatch& watch) const {
    std::vector<unsigned char> font;
    if (!loadPlotFont(font))
      return "cannot find the font Liberation Sans for the PNG plot (Debian: fonts-liberation2)";
    // What the tool's sweep would have made with --reach: the reach table and the points of
    // the result against the percentage, from the runs held.
    sweep::Results results;
    results.complete = true;
    results.plot = plot_;
    std::vector<sweep::ReachSummary> reached;
    if (reach) results.reachTable = reachText(*reach, &reached);
    results.end.runsPerPercent = request_.seeds.size();
    results.end.threshold = reach;
    results.end.lastGeneration = 0;
    for (std::size_t i = 0; i < request_.conditions.size(); ++i) {
      const sweep::Condition& c = request_.conditions[i];
      results.end.lastGeneration = std::max(results.end.lastGeneration, c.generations() - 1);
      results.end.points.push_back(
          sweep::endPointOf(c, plot_.curves[i], request_.seeds.size(),
                            reach ? std::optional<sweep::ReachSummary>(reached[i]) : std::nullopt));
    }
    sweep::describePictures(results.plot, results.end, request_.conditions, request_.seeds, reach,
                            designName());

    sweep::PackageWriter writer(request_.conditions, request_.seeds, reach, withRuns, design_);
    std::string error;
    if (!writer.open(folder, error)) return error;
    std::vector<float> scratch;
    for (std::size_t i = 0; i < request_.conditions.size(); ++i) {
      if (watch.pending()) return {};
      if (!writer.means(request_.conditions[i], seriesOf(i, scratch)))
        return "cannot write the means into " + sweep::quoted(folder);
    }
    if (withRuns) {
      // In slices, as the tool's sweep hands them on.
      if (!writer.runs(sweep::runsHeader(request_.conditions[0].columns)))
        return "cannot write the runs table into " + sweep::quoted(folder);
      std::string slice;
      for (std::size_t i = 0; i < request_.conditions.size(); ++i) {
        const std::span<const float> series = seriesOf(i, scratch);
        const auto g = std::size_t(request_.conditions[i].generations());
        for (std::size_t first = 0; first < request_.seeds.size(); first += 512) {
          if (watch.pending()) return {};
          const std::size_t count = std::min<std::size_t>(512, request_.seeds.size() - first);
          slice.clear();
          sweep::appendRunsRows(slice, request_.conditions[i],
                                std::span(request_.seeds).subspan(first, count),
                                series.data() + first * g);
          if (!writer.runs(slice))
            return "cannot write the runs table into " + sweep::quoted(folder);
        }
      }
    }
    if (watch.pending(true)) return {};
    std::vector<std::string> argv{"tavrin.sweep"};
    argv.insert(argv.end(), words_.begin(), words_.end());
    sweep::Json provenance =
        sweep::provenanceOf(argv, started_, TAVRIN_BUILD_TYPE, request_.threads);
    provenance["front_end"] = frontEnd;
    if (!writer.finish(summary_, results, font, kTool, std::move(provenance), error)) return error;
    return {};
  }

  std::vector<std::string> words_;
  bool design_ = false;
  sweep::Started started_;
  sweep::Request request_;
  std::size_t longest_ = 0;
  std::unique_ptr<float[]> means_;
  std::size_t meansSeen_ = 0;
  std::string summary_;
  sweep::PlotData plot_;
  py::object progress_ = py::none();
  std::unique_ptr<py::error_already_set> failure_;
};

// Where a shard's runs go: into its package as they come.
class ShardRows : public sweep::PartOutput {
 public:
  explicit ShardRows(sweep::ShardWriter& writer) : writer_(writer) {}
  bool rows(std::size_t, const sweep::Condition& condition,
            std::span<const float> series) override {
    return writer_.rows(condition, series);
  }
  void progress(std::size_t, std::size_t) override {}

 private:
  sweep::ShardWriter& writer_;
};

// Part K of N ("K/N") of the sweep, written into folder (which must be free) as
// tavrin-sim --shard K/N --package folder writes it, with the GIL released; the name of its
// means file. ValueError with the tool's message for a sweep it refuses or a part it has not.
std::string runShard(const std::vector<std::string>& words,
                     const std::optional<std::string>& designText, const std::string& part,
                     const std::string& folder, const std::string& frontEnd) {
  const sweep::Started started;
  ParsedSweep parsed = parseSweep(words, designText);
  sweep::Request& request = parsed.request;
  request.plot = false;
  const sweep::Shard shard = shardOf(part);
  if (const std::string why =
          sweep::whyNotShard(request.conditions.size() * request.seeds.size(), shard);
      !why.empty())
    throw py::value_error(why);
  if (sweep::bytesNeededForPart(
          request, sweep::shardRuns(request.conditions.size() * request.seeds.size(), shard)) >
      memoryAvailable())
    throw py::value_error("shard " + part + " would need more memory than there is");
  if (const std::string why = sweep::PackageFolder::whyNot(folder); !why.empty())
    throw py::value_error(why);
  sweep::ShardWriter writer(request.conditions, request.seeds, request.reach, shard, parsed.design);
  std::vector<std::string> argv{"tavrin.dask.sweep"};
  argv.insert(argv.end(), words.begin(), words.end());
  argv.insert(argv.end(), {"--shard", part});
  std::string error;
  {
    py::gil_scoped_release released;
    ShardRows rows(writer);
    if (writer.open(folder, error) && sweep::runPart(request, writer.runs(), rows)) {
      sweep::Json provenance =
          sweep::provenanceOf(argv, started, TAVRIN_BUILD_TYPE, request.threads);
      provenance["front_end"] = frontEnd;
      writer.finish(kTool, std::move(provenance), error);
    } else if (error.empty()) {
      error = "cannot write shard " + part + " into " + sweep::quoted(folder);
    }
  }
  if (!error.empty()) throw std::runtime_error(error);
  return sweep::shardFileName(request.conditions, request.seeds, shard);
}

}  // namespace

PYBIND11_MODULE(_tavrin, m) {
  m.doc() = "Tavrin's sweep library; use the tavrin package, which wraps it.";
  m.attr("version") = TAVRIN_VERSION;
  m.attr("commit") = TAVRIN_COMMIT;
  m.def("option_table", &sweep::optionTableJson,
        "The option table as JSON: name, kind, range or words, default and help.");
  m.def(
      "check", [](const std::vector<std::string>& words) { parse(words); },
      "Raises ValueError with tavrin-sim's message when the words are no sweep.");
  m.def(
      "check_shards", [](const std::string& part) { shardOf(part); },
      "Raises ValueError with tavrin-sim's message when K/N is no part --shard takes.");
  m.def(
      "shard_runs",
      [](std::size_t runs, const std::string& part) {
        const sweep::RunRange r = sweep::shardRuns(runs, shardOf(part));
        return std::make_pair(r.first, r.count);
      },
      py::arg("runs"), py::arg("part"),
      "The first run and the count of runs of part K/N of a sweep of that many runs.");
  m.def("run_shard", &runShard, py::arg("words"), py::arg("design"), py::arg("part"),
        py::arg("folder"), py::arg("front_end"),
        "Writes part K/N of the sweep into folder as tavrin-sim --shard writes it; returns the "
        "name of its means file.");
  m.def("threads_for", &sweep::threadsFor, "The threads a sweep asked for N runs on (0: all).");
  py::class_<HeldSweep>(m, "HeldSweep")
      .def(py::init<std::vector<std::string>, std::optional<std::string>>(), py::arg("words"),
           py::arg("design") = py::none(),
           "Parses the words as tavrin-sim does, and the design's table when there is one; "
           "ValueError with its message.")
      .def("run", &HeldSweep::run, py::arg("progress"))
      .def("merge", &HeldSweep::merge, py::arg("shards"), py::arg("count"),
           "Makes the sweep from its shards' packages, as tavrin-sim merge does.")
      .def("why_not_shards", &HeldSweep::whyNotShards, py::arg("count"))
      .def_property_readonly(
          "means", [](const py::object& self) { return self.cast<const HeldSweep&>().means(self); })
      .def("conditions", &HeldSweep::conditions)
      .def("key_columns", &HeldSweep::keyColumns)
      .def("generations", &HeldSweep::generations)
      .def("seeds", &HeldSweep::seeds)
      .def("words", &HeldSweep::words)
      .def("summary_text", &HeldSweep::summaryText)
      .def(
          "reach_text",
          [](const HeldSweep& h, double threshold) {
            py::gil_scoped_release released;
            return h.reachText(threshold);
          },
          py::arg("threshold"))
      .def("first_reaching", &HeldSweep::firstReaching, py::arg("threshold"))
      .def("command", &HeldSweep::command, py::arg("reach"))
      .def("write", &HeldSweep::write, py::arg("folder"), py::arg("reach"), py::arg("runs"),
           py::arg("front_end"));
}

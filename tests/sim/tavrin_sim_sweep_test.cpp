// tavrin-sim sweeps, run as the real executable: the summary against figures worked out
// here, the same bytes on any number of threads, the whole seed space against single runs,
// bad input stopped before anything runs, interrupted sweeps leaving no file behind, and a
// pipe given as an output written through rather than replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/experiment_object.h"
#include "tool_process.h"

namespace {

using tool_process::Folder;
using tool_process::Outcome;
using tool_process::readWhole;
using tool_process::run;

// getline drops the newline and makes no extra entry for a final one, but an empty line in the
// middle stays as "". The reach table test counts on that for the line between its two tables.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Empty fields are kept, so columns hold their positions: "a,,b" gives three fields and an empty
// line gives one. Quotes get no special treatment.
std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    // At the last field comma is npos, and npos - start is still larger than what remains, so
    // substr stops at the end of the line.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Type 7 percentile, written out from its definition.
double percentile(std::vector<double> v, double p) {
  // v is a copy, so sorting leaves the caller's order alone. It must not be empty.
  std::sort(v.begin(), v.end());
  // The rank falls between two sorted values and is interpolated. With ten values and p = 0.05, h
  // is 0.45, so the result lies 45% of the way from v[0] to v[1]; with p = 0.95, h is 8.55,
  // between v[8] and v[9].
  const double h = (double(v.size()) - 1) * p;
  const double below = std::floor(h);
  const double low = v[std::size_t(below)];
  // The clamp matters when the rank lands on the last value, as with a single value or p = 1: the
  // index would otherwise run one past the end.
  const double high = v[std::min(v.size() - 1, std::size_t(below) + 1)];
  return low + (h - below) * (high - low);
}

// The simulation is run a second time inside the test through Experiment, and its statistics are
// recomputed here, so the tool's arithmetic is checked against separate code rather than stored
// output.
TEST(TavrinSimSweep, SummaryMatchesFiguresWorkedOutHere) {
  const Outcome outcome = run({"--percent", "10,60", "--seeds", "3:12", "--quiet"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::vector<std::string> lines = splitLines(outcome.out);
  ASSERT_EQ(lines.size(), 1u + 2 * 70);
  EXPECT_EQ(lines[0], "percent,generation,runs,mean,sd,ci95_low,ci95_high,p05,median,p95,min,max");

  // Nine degrees of freedom because seeds 3 to 12 make ten runs; changing the seed range means
  // changing this figure and the divisors 10 and 9 below.
  const double t9 = 2.262157162799;  // t(0.975, 9), from tables
  // Starts past the header and is not reset between percentages, so the rows must come in order of
  // percentage, then generation: 10% fills rows 1 to 70 and 60% rows 71 to 140.
  std::size_t row = 1;
  for (const int percent : {10, 60}) {
    std::vector<std::vector<double>> byGeneration(70);
    for (int seed = 3; seed <= 12; ++seed) {
      // A new Experiment for each seed keeps one run's state from reaching the next.
      Experiment e;
      e.seed(uint16_t(seed));
      float series[kGenerationCount];
      e.run(series, plotSettings(int16_t(percent)));
      for (int g = 0; g < 70; ++g) byGeneration[std::size_t(g)].push_back(series[g]);
    }
    for (int g = 0; g < 70; ++g, ++row) {
      const std::vector<double>& v = byGeneration[std::size_t(g)];
      double sum = 0;
      for (const double x : v) sum += x;
      const double mean = sum / 10;
      double squares = 0;
      for (const double x : v) squares += (x - mean) * (x - mean);
      // Dividing by n - 1 gives the sample standard deviation, which the t interval below needs.
      const double sd = std::sqrt(squares / 9);
      const double half = t9 * sd / std::sqrt(10.0);
      const double expected[] = {mean,
                                 sd,
                                 mean - half,
                                 mean + half,
                                 percentile(v, 0.05),
                                 percentile(v, 0.5),
                                 percentile(v, 0.95),
                                 *std::min_element(v.begin(), v.end()),
                                 *std::max_element(v.begin(), v.end())};
      const std::vector<std::string> f = splitFields(lines[row]);
      ASSERT_EQ(f.size(), 12u) << lines[row];
      EXPECT_EQ(f[0], std::to_string(percent));
      EXPECT_EQ(f[1], std::to_string(g));
      EXPECT_EQ(f[2], "10");
      // expected follows the header's order from the fourth column on, so k = 0 is the mean in
      // f[3] and k = 8 the max in f[11]. The tolerance leaves room for decimal printing and for a
      // different order of summing.
      for (std::size_t k = 0; k < std::size(expected); ++k)
        EXPECT_NEAR(std::stod(f[3 + k]), expected[k], 1e-8) << lines[0] << "\n"
                                                            << lines[row] << " field " << 3 + k;
    }
  }

  // One run per percentage: no spread to tell.
  const Outcome single = run({"--percent", "0,50", "--seed", "4"});
  ASSERT_EQ(single.status, 0) << single.err;
  const std::vector<std::string> rows = splitLines(single.out);
  ASSERT_EQ(rows.size(), 141u);
  // Generation g of the first percentage sits at row 1 + g, so row 70 is generation 69 at 0%.
  const std::vector<std::string> f = splitFields(rows[70]);
  ASSERT_EQ(f.size(), 12u);
  EXPECT_EQ(f[2], "1");
  // Joined together, sd and both ends of the interval are empty only if each of them is; a 0 or
  // nan in one would show.
  EXPECT_EQ(f[4] + f[5] + f[6], "");
  EXPECT_EQ(f[3], f[8]);  // mean = median
}

// A PNG's pixels (RGB) and its text chunks by keyword, as libpng reads them back.
struct PngContent {
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgb;
  std::map<std::string, std::string> text;
};

// Decodes from memory, turning whatever pixel format the file has into 8-bit RGB. On false, out
// may be partly filled.
bool readPng(const std::string& bytes, PngContent& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  struct Source {
    const std::string* bytes;
    std::size_t at = 0;
  } source{&bytes};
  // Declared before setjmp, because a longjmp that skipped the vector's destructor would be
  // undefined behaviour.
  std::vector<png_bytep> rows;
  // libpng reports errors by jumping back here, so a damaged or truncated file ends as false
  // instead of ending the test program.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    // at never passes the size, so the subtraction cannot wrap. png_error does not return; it
    // jumps to the setjmp above.
    if (s->bytes->size() - s->at < length) png_error(p, "truncated");
    std::memcpy(data, s->bytes->data() + s->at, length);
    s->at += length;
  });
  png_read_info(png, info);
  // These four conversions bring palette, low-depth, 16-bit, alpha and gray images to three bytes
  // a pixel. They must be set before png_read_update_info, so that the row size asked for later is
  // that of the converted rows: 3840 bytes at a width of 1280.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  out.rgb.assign(stride * out.height, 0);
  // The row pointers lead straight into out.rgb, which must therefore have its full size already
  // and not be resized until the image is read.
  for (png_uint_32 y = 0; y < out.height; ++y) rows.push_back(out.rgb.data() + y * stride);
  png_read_image(png, rows.data());
  // Text chunks may follow the pixels, so the file is read to its end before the text is asked
  // for.
  png_read_end(png, info);
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  // For iTXt chunks libpng leaves text_length at 0 and gives the size in itxt_length. The strings
  // are copied because destroying the read struct frees them; if a keyword repeats, the last one
  // wins.
  for (int i = 0; i < count; ++i)
    out.text[texts[i].key] = std::string(
        texts[i].text, texts[i].text_length ? texts[i].text_length : texts[i].itxt_length);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// How many elements of that name the SVG holds; -1 when it does not parse as XML.
int svgElements(const std::string& svg, const char* name) {
  xmlDoc* doc = xmlReadMemory(svg.data(), int(svg.size()), "plot.svg", nullptr, XML_PARSE_NONET);
  if (!doc) return -1;
  int count = 0;
  // Walks the tree with a stack instead of recursion. Each entry is the first of a chain of
  // siblings; the inner loop follows the chain and stacks every child list it meets. A null root
  // simply counts nothing.
  std::vector<xmlNode*> pending{xmlDocGetRootElement(doc)};
  while (!pending.empty()) {
    xmlNode* node = pending.back();
    pending.pop_back();
    for (; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0) ++count;
      if (node->children) pending.push_back(node->children);
    }
  }
  xmlFreeDoc(doc);
  return count;
}

TEST(TavrinSimSweep, SameBytesOnOneThreadAndOnEight) {
  // Each picture records the command made from the settings: the same in another folder, on
  // another number of threads, asked for as an SVG or a PNG, without --quiet or with.
  struct Output {
    std::string out, runs, svg, reach;
    PngContent png;
  };
  Output outputs[2];
  const std::string threads[] = {"1", "8"};
  const std::string command = "tavrin-sim --percent 0,35,99 --seeds 100:399";
  for (int i = 0; i < 2; ++i) {
    Folder folder;
    const std::vector<std::string> common = {"--percent", "0,35,99",   "--seeds",
                                             "100:399",   "--threads", threads[i]};
    std::vector<std::string> first = common;
    for (const std::string& a : {std::string("--runs"), folder / "runs.csv", std::string("--plot"),
                                 folder / "plot.svg", std::string("--reach"), std::string("0.9"),
                                 std::string("--reach-out"), folder / "reach.csv"})
      first.push_back(a);
    // Only the one-thread round is quiet, so the comparison between rounds also shows that --quiet
    // changes no output.
    if (i == 0) first.push_back("--quiet");
    const Outcome a = run(first);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.err, "");
    std::vector<std::string> second = common;
    second.push_back("--plot");
    second.push_back(folder / "plot.png");
    const Outcome b = run(second);
    ASSERT_EQ(b.status, 0) << b.err;
    // The first command sends its reach table to a file, so its standard output holds the summary
    // alone and must equal that of the second, which asks for no reach table.
    EXPECT_EQ(a.out, b.out);
    std::vector<std::string> names = folder.names();
    std::sort(names.begin(), names.end());
    // An exact list, so a temporary file left beside the four outputs fails here too.
    EXPECT_EQ(names, (std::vector<std::string>{"plot.png", "plot.svg", "reach.csv", "runs.csv"}));
    const std::string svg = readWhole(folder / "plot.svg");
    // Including the closing tag pins the end of the command: an output path or --threads added
    // after it would not match.
    EXPECT_NE(svg.find("Command: " + command + "</desc>"), std::string::npos) << svg;
    // The empty braces stand for png, which readPng fills on the next line.
    outputs[i] = {a.out, readWhole(folder / "runs.csv"), svg, readWhole(folder / "reach.csv"), {}};
    ASSERT_TRUE(readPng(readWhole(folder / "plot.png"), outputs[i].png));
    EXPECT_EQ(outputs[i].png.text["Comment"], command);
  }
  EXPECT_EQ(outputs[0].out, outputs[1].out);
  EXPECT_EQ(outputs[0].runs, outputs[1].runs);
  EXPECT_EQ(outputs[0].svg, outputs[1].svg);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both images, some three million
  // bytes each.
  EXPECT_TRUE(outputs[0].png.rgb == outputs[1].png.rgb) << "the PNGs' pixels differ";
  EXPECT_EQ(outputs[0].png.text, outputs[1].png.text);
  EXPECT_EQ(outputs[0].reach, outputs[1].reach);

  EXPECT_EQ(splitLines(outputs[0].out).size(), 1u + 3 * 70);
  // 300 seeds for each of three percentages, 70 generations each: 63000 rows and the header.
  EXPECT_EQ(splitLines(outputs[0].runs).size(), 1u + 3 * 300 * 70);
  const std::vector<std::string> reach = splitLines(outputs[0].reach);
  ASSERT_EQ(reach.size(), 4u);
  EXPECT_EQ(reach[0], "percent,threshold,runs,reached,share,first_q1,first_median,first_q3");
  EXPECT_EQ(reach[1].rfind("0,0.9,300,", 0), 0u) << reach[1];
  EXPECT_EQ(svgElements(outputs[0].svg, "svg"), 1);
  EXPECT_EQ(svgElements(outputs[0].svg, "path"), 3);  // one mean curve per percentage
  EXPECT_EQ(outputs[0].png.width, 1280u);
  EXPECT_EQ(outputs[0].png.height, 800u);
  EXPECT_EQ(outputs[0].png.text["Software"], "tavrin-sim");
  EXPECT_EQ(outputs[0].png.text["Title"],
            "Mean Fitness per generation: sexual % 0,35,99, 300 seeds 100:399");
}

TEST(TavrinSimSweep, ReachTableFollowsTheSummaryAfterAnEmptyLineAndNoBarOffATerminal) {
  const Outcome outcome = run({"--percent", "50", "--replicates", "20", "--reach", "0.8"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");  // stderr is no terminal: no progress bar, even without --quiet
  const std::vector<std::string> lines = splitLines(outcome.out);
  // By index: 0 is the summary header, 1 to 70 its rows, 71 the empty line, 72 the reach header
  // and 73 its one row.
  ASSERT_EQ(lines.size(), 1u + 70 + 1 + 2);
  EXPECT_EQ(lines[71], "");
  EXPECT_EQ(lines[72], "percent,threshold,runs,reached,share,first_q1,first_median,first_q3");
  EXPECT_EQ(lines[73].rfind("50,0.8,20,", 0), 0u) << lines[73];
}

// Runs the tool with stderr on a terminal (a pseudo-terminal) and stdout to /dev/null:
// what reached the terminal, to the tool's end.
std::string runOnTerminal(const std::vector<std::string>& args, int& status) {
  // The pointers borrow from args, which outlives the call. The array is complete before the fork,
  // so the child has only to redirect and exec.
  std::vector<char*> argv{const_cast<char*>(TAVRIN_SIM_EXE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // forkpty put all three standard streams on the terminal; only stdout is moved away, so the
    // summary cannot mix with what stderr shows.
    dup2(null, 1);
    execv(TAVRIN_SIM_EXE, argv.data());
    // Reached only if exec fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test process, and 127 then fails the caller's status check.
    _exit(127);
  }
  std::string seen;
  if (pid < 0) return seen;
  char buffer[4096];
  // Reading ends with EIO once the tool has closed its side.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      seen.append(buffer, std::size_t(n));
    else if (errno != EINTR)
      break;
  }
  close(terminal);
  // Waited for only after the terminal has been drained: a tool blocked on a full terminal buffer
  // would never end.
  waitpid(pid, &status, 0);
  return seen;
}

TEST(TavrinSimSweep, ProgressBarOnATerminalUnlessQuiet) {
  // 100 percentages times 100 replicates gives the 10000 runs looked for in the bar.
  const std::vector<std::string> sweep{"--percent", "0:99",      "--replicates",
                                       "100",       "--threads", "2"};
  // If the fork fails the status stays -1, which WIFEXITED does not take for a normal exit.
  int status = -1;
  const std::string bar = runOnTerminal(sweep, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << bar;
  EXPECT_EQ(bar.rfind("\r[", 0), 0u) << bar;
  EXPECT_NE(bar.find("/10000 runs, "), std::string::npos) << bar;
  EXPECT_NE(bar.find(" runs/s"), std::string::npos) << bar;
  EXPECT_EQ(bar.find('\n'), std::string::npos) << "the bar keeps to one line";
  ASSERT_GE(bar.size(), 4u);
  EXPECT_EQ(bar.substr(bar.size() - 4), "\r\x1b[K") << "the bar is cleared at the end";

  std::vector<std::string> quiet = sweep;
  quiet.push_back("--quiet");
  EXPECT_EQ(runOnTerminal(quiet, status), "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TavrinSimSweep, AllSeedsAgreeWithSingleRuns) {
  Folder folder;
  const Outcome outcome =
      run({"--percent", "50", "--seeds", "all", "--runs", folder / "runs.csv", "--quiet"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> summary = splitLines(outcome.out);
  ASSERT_EQ(summary.size(), 71u);
  EXPECT_EQ(summary[70].rfind("50,69,65536,", 0), 0u) << summary[70];

  // Both ends of the 16-bit range, 32768 where a signed 16-bit value would turn negative, and a
  // few in between.
  const std::set<unsigned> sample{0, 1, 2, 777, 4242, 32768, 65534, 65535};
  std::map<unsigned, std::string> found;  // seed: its rows as generation,mean_fitness
  std::ifstream runs(folder / "runs.csv");
  std::string line;
  ASSERT_TRUE(std::getline(runs, line));
  EXPECT_EQ(line, "percent,seed,generation,mean_fitness");
  std::size_t count = 0;
  // Read line by line, keeping only the sampled seeds, since the file has 4587520 rows after its
  // header.
  for (; std::getline(runs, line); ++count) {
    // In "50,777,0,0.5" the commas are at 2 and 6, so the seed is the three characters from 3 and
    // the part kept is "0,0.5".
    const std::size_t first = line.find(','), second = line.find(',', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const auto seed = unsigned(std::stoul(line.substr(first + 1, second - first - 1)));
    // Each run fills 70 rows in a row, so a block's number must equal its seed: seed 777 starts at
    // count 54390. A missing, repeated or misplaced run shows at the next block.
    if (count % 70 == 0) {
      ASSERT_EQ(seed, count / 70) << "runs out of order at " << line;
    }
    if (sample.count(seed)) found[seed] += line.substr(second + 1) + "\n";
  }
  EXPECT_EQ(count, 65536u * 70);
  for (const unsigned seed : sample) {
    const Outcome single = run({"--percent", "50", "--seed", std::to_string(seed)});
    ASSERT_EQ(single.status, 0) << single.err;
    // A single run prints only generation and fitness, so the sweep's rows without percent and
    // seed must match it byte for byte.
    EXPECT_EQ("generation,mean_fitness\n" + found[seed], single.out) << "seed " << seed;
  }
}

TEST(TavrinSimSweep, BadInputStopsBeforeAnythingRunsAndWritesNothing) {
  Folder folder;
  const std::string& f = folder.path();
  // Besides malformed lists and ranges out of bounds, these cover outputs that cannot be made.
  // Where a good --runs path comes with a bad --plot path, nothing may be left at the good one
  // either.
  const std::vector<std::string> cases[] = {
      {"--percent", "1,,2"},
      {"--percent", "0:10:x"},
      {"--percent", "10:0"},
      {"--percent", "0:99:0"},
      {"--percent", "0:100"},
      {"--percent", "5", "--seeds", "0:65536"},
      {"--percent", "5", "--seeds", "9:1"},
      {"--percent", "5", "--seed", "65535", "--replicates", "2"},
      {"--percent", "5", "--plot", f + "/plot.gif"},
      {"--percent", "5", "--runs", f + "/no/such/folder/runs.csv"},
      {"--percent", "5", "--runs", f},
      {"--percent", "5", "--plot", "/proc/tavrin_plot.svg"},
      {"--percent", "5", "--runs", f + "/runs.csv", "--plot", f + "/missing/plot.svg"},
      {"--percent", "5", "--runs", f + "/runs.csv", "--runs", f + "/runs.csv"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 2) << shown;
    EXPECT_EQ(outcome.out, "") << shown;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown << outcome.err;
    EXPECT_EQ(outcome.err.rfind("tavrin-sim: ", 0), 0u) << outcome.err;
    // One folder serves all the cases and is checked after each, so a leftover is first reported
    // by the case that made it. The streamed front() is evaluated only on failure, when there is a
    // name to show.
    EXPECT_TRUE(folder.names().empty()) << shown << "left " << folder.names().front();
  }
}

TEST(TavrinSimSweep, InterruptedSweepLeavesNoFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    Folder folder;
    // 100 percentages over all 65536 seeds make 6553600 runs, enough work for the sweep to be
    // still going when the signal arrives.
    const tool_process::Child child =
        tool_process::start({"--percent", "0:99", "--seeds", "all", "--runs", folder / "runs.csv",
                             "--plot", folder / "plot.png", "--quiet", "--threads", "2"});
    ASSERT_GT(child.pid, 0);
    // Under way once its temporary files exist.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (folder.names().size() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(folder.names().size(), 2u) << "the sweep never started its files";
    kill(child.pid, signal);
    const Outcome outcome = tool_process::finish(child);
    // The process must end by the signal itself, not by an ordinary exit with some code, so a
    // calling shell can tell it was interrupted.
    EXPECT_EQ(outcome.signal, signal) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(folder.names().empty()) << "left " << folder.names().front();
  }
}

TEST(TavrinSimSweep, AnOutputThatIsAPipeIsWrittenThroughAndStaysAPipe) {
  // Renaming a finished file over the target would put a plain file where a FIFO (or, for
  // root, /dev/null) was.
  Folder folder;
  const std::vector<std::string> sweep = {"--percent", "0,50", "--seeds", "0:19", "--quiet"};
  std::vector<std::string> toFile = sweep;
  toFile.insert(toFile.end(), {"--runs", folder / "runs.csv"});
  const Outcome reference = run(toFile);
  ASSERT_EQ(reference.status, 0) << reference.err;

  const std::string fifo = folder / "runs.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The test holds a write end of its own, so the reader sees the end only when the test
  // lets go of it: a tool that wrote elsewhere leaves it empty rather than waiting forever.
  const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // Opened without blocking because a plain open for reading waits for a writer. With this end
  // open, the write end below opens at once.
  ASSERT_GE(readEnd, 0);
  const int heldEnd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(heldEnd, 0);
  // Back to blocking reads, so that the reader thread sleeps while the pipe is empty instead of
  // spinning on EAGAIN.
  fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
  std::string received;
  // Has to read while the tool runs: a pipe holds a limited amount, and the tool would block once
  // it was full.
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) != 0;)
      if (n > 0) received.append(buffer, std::size_t(n));
  });
  std::vector<std::string> toFifo = sweep;
  toFifo.insert(toFifo.end(), {"--runs", fifo});
  const Outcome outcome = run(toFifo);
  // The order matters: closing the last write end lets the reader see the end, and joining it
  // makes received ready to read here. The status is asserted only afterwards, because returning
  // with the thread still joinable would terminate the program.
  close(heldEnd);
  reader.join();
  close(readEnd);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, reference.out);
  const std::string expected = readWhole(folder / "runs.csv");
  EXPECT_TRUE(received == expected)
      << received.size() << " bytes came through the pipe, " << expected.size() << " expected";
  struct stat info {};
  // lstat looks at the path itself, so a symbolic link put in the FIFO's place would not pass for
  // it.
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
  std::vector<std::string> names = folder.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"runs.csv", "runs.fifo"}));
}

}  // namespace

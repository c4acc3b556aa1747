// A sweep split into shards and merged, run as the real executable: the partition against a
// plain formula of its own, every output of the merge against the one-machine sweep's bytes
// for splits of every kind, a shard the same on any threads, and every shard that does not
// belong refused by name with nothing written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sweep/json.h"
#include "sweep/means.h"
#include "sweep/shard.h"
#include "tool_process.h"

namespace {

using tool_process::Folder;
using tool_process::Outcome;
using tool_process::readWhole;
using tool_process::run;
using tool_process::operator+;
using tool_process::packageFiles;
using tool_process::split;
namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed when the statement ends, and a run
// started on the next line finds the whole file. Binary mode keeps the bytes as given, which the
// edited .npy files need.
void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The shards' sizes by a formula of their own: the k-th of n holds ceil((R - k) / n) runs.
TEST(Shards, PartitionIsContiguousBalancedAndInOrder) {
  // Each count is at most its runs, so a shard holds at least one run. The pairs cover an even
  // split (1200 in 4), one run left over (1201 in 4), and 1 << 20 shards, the largest count
  // --shard accepts, with 6 or 7 runs each and with exactly one.
  const struct {
    std::size_t runs;
    uint32_t count;
  } cases[] = {{1, 1},
               {7, 1},
               {7, 7},
               {10, 3},
               {10, 4},
               {1200, 4},
               {1201, 4},
               {65536, 300},
               {6553600, 1000},
               {6553600, 1 << 20},
               {1 << 20, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.runs) + " runs in " + std::to_string(c.count));
    std::size_t next = 0;
    for (uint32_t k = 0; k < c.count; ++k) {
      const sweep::RunRange r = sweep::shardRuns(c.runs, {k, c.count});
      // A shard must begin where the one before it ended. Together with the sum checked after the
      // loop, this rules out both a gap and an overlap.
      ASSERT_EQ(r.first, next) << "shard " << k;
      // The ceiling written in whole numbers: 10 runs in 4 give 13/4, 12/4, 11/4 and 10/4, that is
      // 3, 3, 2 and 2, so the longer shards come first. Since k is below count, the subtraction
      // cannot wrap below zero.
      ASSERT_EQ(r.count, (c.runs + c.count - 1 - k) / c.count) << "shard " << k;
      next += r.count;
    }
    EXPECT_EQ(next, c.runs);
    EXPECT_EQ(sweep::whyNotShard(c.runs, {0, c.count}), "");
  }
  // One shard more than there are runs would leave a shard empty, so it is refused with a message;
  // an accepted split gives the empty string.
  EXPECT_EQ(sweep::whyNotShard(3, {0, 4}),
            "--shard 0/4 splits a sweep of 3 runs into more shards than it has runs");
}

// Checks the header byte by byte against the .npy format, version 1.0, then reads it back with
// readNpyHeader, so that the writer and the reader are held to the same layout.
TEST(Shards, NpyHeaderIsNumpysFormatOnTheAlignment) {
  for (const auto& [rows, columns] :
       {std::pair<std::size_t, std::size_t>{1, 1}, {300, 70}, {6553600, 100000}}) {
    const std::string h = sweep::npyHeader(rows, columns);
    EXPECT_EQ(h.size() % 64, 0u);
    // The length 8 is given because the literal holds a zero byte: built from the pointer alone,
    // the string would end before it.
    EXPECT_EQ(h.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    // The header's length is two bytes, low byte first, and does not count the 10 bytes before the
    // text: 6 of magic, 2 of version, 2 of the length itself. The casts to unsigned char keep a
    // byte of 0x80 or more from becoming a negative number.
    EXPECT_EQ(std::size_t((unsigned char)h[8]) | std::size_t((unsigned char)h[9]) << 8,
              h.size() - 10);
    // The text starts at byte 10 and the closing brace is included, hence find('}') - 10 + 1
    // characters. What follows the brace is padding up to the final newline.
    EXPECT_EQ(h.substr(10, h.find('}') - 9), "{'descr': '<f4', 'fortran_order': False, 'shape': (" +
                                                 std::to_string(rows) + ", " +
                                                 std::to_string(columns) + "), }");
    EXPECT_EQ(h.back(), '\n');
    sweep::NpyShape shape;
    // The bytes after the header stand for the array: the reader must stop at the header's end and
    // give that place as dataOffset.
    EXPECT_EQ(sweep::readNpyHeader(h + "data", shape), "");
    EXPECT_EQ(shape.rows, rows);
    EXPECT_EQ(shape.columns, columns);
    EXPECT_EQ(shape.dataOffset, h.size());
  }
}

// The shards of a sweep into folder/0 … folder/N-1, each on the threads given.
void runShards(const std::vector<std::string>& sweep, uint32_t count, const Folder& folder,
               const std::string& threads) {
  // An ASSERT here ends this helper alone, not the test that called it: after a failed shard the
  // later ones are not run, but the caller goes on.
  for (uint32_t k = 0; k < count; ++k) {
    const Outcome o =
        run(sweep + std::vector<std::string>{
                        "--shard", std::to_string(k) + "/" + std::to_string(count), "--package",
                        folder / std::to_string(k), "--threads", threads});
    ASSERT_EQ(o.status, 0) << "shard " << k << ": " << o.err;
    // A shard has no summary to print, since its runs are a part of the sweep; the summary comes
    // from the merge.
    EXPECT_EQ(o.out, "");
  }
}

// Every output the sweep writes: stdout, the runs table, both pictures, the reach table and
// the package.
struct Outputs {
  // The reach table stays empty when no threshold was asked for, on both sides of a comparison, so
  // the two still compare equal.
  std::string summary, runs, plot, plotEnd, reach;
  std::map<std::string, std::string> package;
};

// Works for a sweep and for a merge alike, as both take the same output options. The name goes in
// front of each file, so two calls can share one folder without meeting the other's outputs. It
// returns a value, so it can use EXPECT but not ASSERT, and a failed run still gives an Outputs.
Outputs outputsOf(const std::vector<std::string>& command, const Folder& folder,
                  const std::string& name, bool reach) {
  std::vector<std::string> args =
      command + std::vector<std::string>{"--runs",     folder / (name + "-runs.csv"),
                                         "--plot",     folder / (name + "-plot.svg"),
                                         "--plot-end", folder / (name + "-end.png"),
                                         "--package",  folder / (name + "-package")};
  if (reach) args = args + std::vector<std::string>{"--reach-out", folder / (name + "-reach.csv")};
  const Outcome o = run(args);
  EXPECT_EQ(o.status, 0) << o.err;
  Outputs out;
  out.summary = o.out;
  out.runs = readWhole(folder / (name + "-runs.csv"));
  out.plot = readWhole(folder / (name + "-plot.svg"));
  out.plotEnd = readWhole(folder / (name + "-end.png"));
  if (reach) out.reach = readWhole(folder / (name + "-reach.csv"));
  if (o.status == 0) out.package = packageFiles(folder / (name + "-package"));
  return out;
}

TEST(TavrinSimShard, MergeOfShardsGivesTheWholeSweepsBytes) {
  // The first sweep has 3 x 2 conditions of 100 seeds, 600 runs: in 4 shards of 150, the first
  // ends half way through the second condition; in 7, five shards hold 86 runs and two hold 85.
  // The first design has 4 rows of 50 seeds in shards of 40, again across the edges, while the
  // second has 9 runs in 3, one row to a shard.
  const struct {
    const char* sweep;
    uint32_t shards;
    const char* design = nullptr;  // a design's table, given as --design before the sweep
  } cases[] = {
      // Shards across the conditions' edges, of conditions of two lengths.
      {"--percent 0,50,99 --generations 30,70 --seeds 0:99 --reach 0.9", 4},
      {"--percent 0,50,99 --generations 30,70 --seeds 0:99 --reach 0.9", 7},
      // One shard, and as many shards as runs.
      {"--percent 20 --fitness value,ones --seeds 5,3,9 --reach 0.5", 1},
      {"--percent 20 --fitness value,ones --seeds 5,3,9 --reach 0.5", 6},
      // A single run, and a sweep without a reach threshold.
      {"--percent 50 --seed 7", 1},
      {"--percent 0:99:33 --cut 5 --population 30 --seeds 0:63", 3},
      // Designs: rows of any conditions, told apart by the table's columns, also one that is
      // the same in every row; the seeds from the command or from the table.
      {"--seeds 0:49 --reach 0.9", 5,
       "population,percent,generations,genes\n50,0,30,24\n50,40,70,24\n100,80,70,16\n"
       "30,40,30,24\n"},
      {"--mutation 2", 3, "percent,fitness,seeds\n60,ones,7:9\n10,value,7:9\n60,value,7:9\n"},
  };
  // A fixed seed, so a failing order of folders comes back on the next run. One generator serves
  // every case, so the order differs from case to case.
  std::mt19937 shuffle(20261231);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sweep) + " in " + std::to_string(c.shards));
    const Folder folder;
    std::vector<std::string> sweep = split(c.sweep);
    // The table is written before the command that reads it, and --design is put in front of the
    // case's other options, so its seeds or its mutation follow.
    if (c.design) {
      writeWhole(folder / "design.csv", c.design);
      sweep = std::vector<std::string>{"--design", folder / "design.csv"} + sweep;
    }
    // A reach table is asked for just where the sweep has a threshold; the shards carry that
    // threshold, so the merge is given none.
    const bool reach = std::string(c.sweep).find("--reach") != std::string::npos;
    const Outputs whole = outputsOf(sweep, folder, "whole", reach);
    const Folder shards;
    // Odd counts of shards run on one thread and even ones on three, so the merged bytes are held
    // to the whole sweep's for shards made either way.
    runShards(sweep, c.shards, shards, c.shards % 2 ? "1" : "3");
    // The folders in any order.
    std::vector<std::string> merge{"merge"};
    for (uint32_t k = 0; k < c.shards; ++k) merge.push_back(shards / std::to_string(k));
    // The first element is the word merge and stays in place. Behind it the folders lose their
    // order, so the merge has to take each shard's part from the shard, not from its position.
    std::shuffle(merge.begin() + 1, merge.end(), shuffle);
    const Outputs merged = outputsOf(merge, folder, "merged", reach);
    EXPECT_EQ(merged.summary, whole.summary);
    EXPECT_EQ(merged.runs, whole.runs);
    EXPECT_EQ(merged.plot, whole.plot);
    EXPECT_EQ(merged.plotEnd, whole.plotEnd);
    EXPECT_EQ(merged.reach, whole.reach);
    EXPECT_EQ(merged.package, whole.package);
    // Two empty maps would compare equal, so the package is also required to hold something.
    EXPECT_FALSE(whole.package.empty());
  }
}

// The threshold is the shards' own unless the merge gives another, as a sweep's is.
TEST(TavrinSimShard, MergeTakesAnotherReachThreshold) {
  // The shards are made with 0.9 and the merge is given 0.7. Its summary must equal that of a
  // sweep run with 0.7 from the start, which means reach is worked out again from the merged runs,
  // not carried over from the shards.
  const std::vector<std::string> sweep = split("--percent 0,99 --seeds 0:49 --reach 0.9");
  const Folder folder;
  runShards(sweep, 3, folder, "1");
  const Outcome whole = run(split("--percent 0,99 --seeds 0:49 --reach 0.7"));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const Outcome merged = run({"merge", folder / "2", folder / "0", folder / "1", "--reach", "0.7"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, whole.out);
}

TEST(TavrinSimShard, ShardIsTheSameOnAnyThreadsAndReadsBackInNumpy) {
  // Two percentages, two lengths and 200 seeds make 800 runs, so the three shards hold 267, 267
  // and 266. Shard 1 begins inside one condition and ends inside the next, of another length.
  const std::vector<std::string> sweep = split("--percent 0,99 --generations 20,50 --seeds 0:199");
  const Folder folder;
  std::map<std::string, std::string> first;
  for (const char* threads : {"1", "4"}) {
    const std::string place = folder / threads;
    const Outcome o = run(sweep + std::vector<std::string>{"--shard", "1/3", "--package", place,
                                                           "--threads", threads});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto files = packageFiles(place);
    // The first pass stores its files and compares them with themselves; the check bites on the
    // second, where four threads must give the bytes of one.
    if (first.empty()) first = files;
    EXPECT_EQ(files, first) << threads << " threads";
  }
  // numpy reads the array as the descriptor says: rows 266-532 of the run order, the rows of
  // the 20-generation condition ending in NaN.
  std::string npy;
  for (const auto& entry : fs::directory_iterator(folder / "1"))
    if (entry.path().extension() == ".npy") npy = entry.path();
  // Prints the NaNs from column 20 on and then the NaNs of the whole array: equal counts mean that
  // none lies in the first 20 generations.
  const std::string script =
      "import numpy, sys\n"
      "a = numpy.load(sys.argv[1])\n"
      "print(a.shape, a.dtype, int(numpy.isnan(a[:, 20:]).sum()), int(numpy.isnan(a).sum()))\n";
  // The shell gets the script in single quotes, which keep its line breaks and parentheses as they
  // are; the script must therefore hold no single quote of its own.
  const std::string command = "/usr/bin/python3 -c '" + script + "' '" + npy + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = "";
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  // The pipe is closed before anything is asserted, so a failed read does not leave the child
  // uncollected. The result of the read is kept aside for that reason.
  const int status = pclose(pipe);
  ASSERT_TRUE(read && status == 0) << command;
  // Shard 1 of 3 of 800 runs: runs 267 to 533, of which 267-399 (133) and 400-533 are the
  // first percentage's 50-generation and the second's 20-generation condition.
  EXPECT_STREQ(line, "(267, 50) float32 4020 4020\n");
}

// Returns the first .npy the folder lists, or an empty string when it has none. The order of a
// directory is unspecified, so the answer is definite for a package with a single means file.
std::string npyOf(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".npy") return entry.path();
  return "";
}

// Rewrites the descriptor and leaves the means file alone, so the two can be made to disagree. The
// edit is a plain function pointer: a lambda given here cannot capture anything.
void editDescriptor(const std::string& folder, void (*edit)(sweep::Json&)) {
  const std::string path = folder + "/datapackage.json";
  sweep::Json d = sweep::parseJson(readWhole(path));
  edit(d);
  writeWhole(path, sweep::jsonText(d));
}

// The four shards of a small sweep (0 … 3), one of another sweep, one of five of the same,
// and the whole sweep's own package, made once; each case damages a copy.
class MergeRefusals : public testing::Test {
 protected:
  // Run by GoogleTest once, before the suite's first test. The sweep has 3 conditions of 40 seeds,
  // 120 runs, so each of the four shards holds 30 and shard 2 starts at run 60, the figures that
  // the messages below quote.
  static void SetUpTestSuite() {
    shards_ = new Folder;
    runShards(sweep_(), 4, *shards_, "2");
    // Same percentages and the same count of parts, but 50 seeds in place of 40: it can be told
    // from shard 1 by the sweep it records, not by its number.
    const Outcome o = run(split("--percent 0,50,99 --seeds 0:49 --shard 1/4 --package") +
                          std::vector<std::string>{*shards_ / "other"});
    ASSERT_EQ(o.status, 0) << o.err;
    const Outcome f =
        run(sweep_() + std::vector<std::string>{"--shard", "2/5", "--package", *shards_ / "five"});
    ASSERT_EQ(f.status, 0) << f.err;
    const Outcome w = run(sweep_() + std::vector<std::string>{"--package", *shards_ / "whole"});
    ASSERT_EQ(w.status, 0) << w.err;
  }
  static void TearDownTestSuite() { delete shards_; }
  static std::vector<std::string> sweep_() {
    return split("--percent 0,50,99 --seeds 0:39 --reach 0.9");
  }
  // Shared by the suite's tests, so no test may change what it holds: a case that does damage
  // works on a copy.
  static Folder* shards_;
};
Folder* MergeRefusals::shards_ = nullptr;

TEST_F(MergeRefusals, EachShardThatDoesNotBelongIsNamedAndNothingIsWritten) {
  const std::vector<std::string> all{"0", "1", "2", "3"};
  // A case without a damage function tests the choice of folders alone. An empty atFault is for a
  // missing shard, which has no folder to name.
  const struct {
    const char* what;
    std::vector<std::string> folders;
    std::string atFault;  // the folder the message names
    std::string message;  // what it says of it
    void (*damage)(const std::string& shard2) = nullptr;
  } cases[] = {
      {"missing", {"0", "1", "3"}, "", "shard 2/4 is missing (merge --missing lists them)"},
      {"given twice", {"0", "1", "2", "3", "2"}, "2", "shard 2/4 is given twice"},
      {"another sweep's", {"0", "2", "3", "other"}, "other", "it is of another sweep"},
      {"a whole sweep's package among them",
       {"0", "1", "whole", "3"},
       "whole",
       "it is a package of a whole sweep, not a shard"},
      {"no folder", {"0", "none"}, "none", "datapackage.json': No such file or directory"},
      {"cut short", all, "2", "holds 8524 bytes, not the 8528 its descriptor gives",
       [](const std::string& f) {
         // One float less: the file of 8528 bytes is a 128-byte header and 30 runs x 70
         // generations x 4 bytes, and 8524 are left.
         const std::string npy = npyOf(f);
         fs::resize_file(npy, fs::file_size(npy) - 4);
       }},
      {"a flipped byte", all, "2", "does not match the SHA-256 that",
       [](const std::string& f) {
         const std::string npy = npyOf(f);
         std::string bytes = readWhole(npy);
         // Flips one bit inside the last float. The size and the header stay right, so the hash is
         // what can tell.
         bytes[bytes.size() - 3] ^= 0x10;
         writeWhole(npy, bytes);
       }},
      {"a damaged header", all, "2", "has a .npy header whose descr is no text",
       [](const std::string& f) {
         const std::string npy = npyOf(f);
         std::string bytes = readWhole(npy);
         // Byte 20 is the opening quote of '<f4': the text starts at 10 and {'descr': with its
         // space takes ten characters. The hash no longer matches either, yet the message is about
         // the header, so that is what gets reported first.
         bytes[20] = 'x';
         writeWhole(npy, bytes);
       }},
      {"a descriptor that is not JSON", all, "2", "datapackage.json' is not JSON",
       [](const std::string& f) {
         const std::string path = f + "/datapackage.json";
         writeWhole(path, readWhole(path).substr(0, 100));
       }},
      {"another version", all, "2", "was made by tavrin-sim 0.0.1, and this is",
       [](const std::string& f) {
         // With the case of 99.0.0 further down, this shows that shards of an older and of a later
         // version are both refused.
         editDescriptor(f, [](sweep::Json& d) { d["tavrin"]["version"] = "0.0.1"; });
       }},
      {"another partition", all, "2",
       "gives shard 2/4 the runs from 61 (30 of them), not shard 2/4's 60 (30)",
       [](const std::string& f) {
         // Shard 2 of 4 must begin at 2 x 30 = 60. The descriptor stays well formed, so the merge
         // has to work out the partition itself to notice.
         editDescriptor(f, [](sweep::Json& d) { d["tavrin"]["shard"]["first_run"] = 61; });
       }},
      {"another count of shards", {"0", "1", "five", "3"}, "five", "is one of 5 shards, not of 4"},
      {"no descriptor", all, "2", "datapackage.json': No such file or directory",
       [](const std::string& f) { fs::remove(f + "/datapackage.json"); }},
      // Root reads any file: what it cannot read as a descriptor is what is no file at all.
      {"a folder in the descriptor's place", all, "2", "datapackage.json': no plain file",
       [](const std::string& f) {
         fs::remove(f + "/datapackage.json");
         fs::create_directory(f + "/datapackage.json");
       }},
      {"a FIFO in the descriptor's place", all, "2", "datapackage.json': no plain file",
       [](const std::string& f) {
         fs::remove(f + "/datapackage.json");
         // Opening a FIFO to read waits until someone opens it to write, which nobody does here. A
         // merge that opened it like a file would hang, so its kind has to be checked first.
         ASSERT_EQ(mkfifo((f + "/datapackage.json").c_str(), 0644), 0);
       }},
      {"a FIFO in the means file's place", all, "2", "shard2of4.npy': no plain file",
       [](const std::string& f) {
         // The path is taken before the file is removed: npyOf searches the folder and would find
         // nothing afterwards.
         const std::string npy = npyOf(f);
         fs::remove(npy);
         ASSERT_EQ(mkfifo(npy.c_str(), 0644), 0);
       }},
      {"a later version", all, "2", "was made by tavrin-sim 99.0.0, and this is",
       [](const std::string& f) {
         editDescriptor(f, [](sweep::Json& d) { d["tavrin"]["version"] = "99.0.0"; });
       }},
      {"a hash that is not the means file's", all, "2", "does not match the SHA-256 that",
       [](const std::string& f) {
         // The reverse of the flipped byte: the means file is whole and the recorded hash is
         // another one, of the right form and length. The two cases share a message, since the
         // mismatch does not show which side changed.
         editDescriptor(f, [](sweep::Json& d) {
           for (sweep::Json& r : d["resources"])
             if (r["format"] == "npy") r["hash"] = "sha256:" + std::string(64, 'e');
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Folder copy;
    // Each case gets a fresh copy of every folder, so its damage reaches neither the shared shards
    // nor the next case.
    for (const auto& entry : fs::directory_iterator(shards_->path()))
      fs::copy(entry.path(), copy / entry.path().filename().string(), fs::copy_options::recursive);
    if (c.damage) c.damage(copy / "2");
    std::vector<std::string> args{"merge"};
    for (const std::string& f : c.folders) args.push_back(copy / f);
    // Once with outputs to write and once with none: the refusal must be the same, so the shards
    // are checked whether or not a file was asked for.
    for (const auto& outputs :
         {std::vector<std::string>{"--package", copy / "merged", "--runs", copy / "merged.csv"},
          std::vector<std::string>{}}) {
      const Outcome o = run(args + outputs);
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
      if (!c.atFault.empty()) {
        // Just the opening quote is matched, because some messages name the folder itself and
        // others a file inside it.
        EXPECT_NE(o.err.find("'" + copy / c.atFault), std::string::npos) << o.err;
      }
      EXPECT_FALSE(fs::exists(copy / "merged"));
      EXPECT_FALSE(fs::exists(copy / "merged.csv"));
      // A name that starts with a dot is a temporary of the program's own: a refusal must not
      // leave one beside the shards.
      for (const std::string& name : copy.names()) EXPECT_NE(name[0], '.') << "left " << name;
    }
  }
}

// The count of parts comes from the shards given: 3 and 1 of four leave 0/4 and 2/4. Each line has
// the form --shard takes, in rising order, and a complete set gives no output with status 0.
TEST_F(MergeRefusals, MissingListsTheShardsStillToRun) {
  const struct {
    std::vector<std::string> folders;
    std::string listed;
  } cases[] = {
      {{"0", "1", "2", "3"}, ""},
      {{"3", "1"}, "0/4\n2/4\n"},
      {{"2"}, "0/4\n1/4\n3/4\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"merge", "--missing"};
    for (const std::string& f : c.folders) args.push_back(*shards_ / f);
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.listed);
    EXPECT_EQ(o.err, "");
  }
  // What does not belong is refused here too: a damaged shard is not one still to run.
  const Outcome o = run({"merge", "--missing", *shards_ / "0", *shards_ / "other"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("of another sweep"), std::string::npos) << o.err;
}

// A task killed or stopped at any moment (a node lost, scancel) leaves its shard whole, as
// the merge checks it, or nothing: never a shard the merge would take for one.
TEST(TavrinSimShard, EndedAtAnyMomentLeavesAWholeShardOrNone) {
  // Ten percentages with 600 seeds are 6000 runs, and this shard holds 3000 of them. One
  // undisturbed run gives both the bytes to compare with and the time by which the moments are
  // scaled.
  const std::vector<std::string> sweep =
      split("--percent 0:99:11 --seeds 0:599 --shard 1/2 --quiet --threads 2");
  const Folder timing;
  const auto started = std::chrono::steady_clock::now();
  const Outcome whole = run(sweep + std::vector<std::string>{"--package", timing / "s"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto duration = std::chrono::steady_clock::now() - started;
  std::mt19937 random(std::random_device{}());
  // Most moments fall about the end, where the files are put in place one after another.
  constexpr int kTrials = 24;
  int complete = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Even trials send SIGTERM, which the program can catch and clean up after; odd ones send
    // SIGKILL, which it cannot, so there a hidden folder may stay behind.
    const int signal = trial % 2 ? SIGKILL : SIGTERM;
    const Folder folder;
    // The first 8 trials fall anywhere from the start to half as long again as the timed run, the
    // other 16 between 0.7 and 1.3 of it. Past 1.0 the shard may already be finished, which is a
    // valid outcome too.
    const auto [from, to] = trial < 8 ? std::pair(0.0, 1.5) : std::pair(0.7, 1.3);
    const auto moment = std::chrono::duration_cast<std::chrono::microseconds>(
        duration * std::uniform_real_distribution<double>(from, to)(random));
    const tool_process::Child child =
        tool_process::start(sweep + std::vector<std::string>{"--package", folder / "s"});
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(moment);  // the moment of the interruption is the point here
    // A child that has ended keeps its pid until it is waited for, so the signal goes before
    // finish: after it, the number could belong to another process.
    kill(child.pid, signal);
    const Outcome outcome = tool_process::finish(child);
    const std::string shown = "trial " + std::to_string(trial) + " signal " +
                              std::to_string(signal) + " after " + std::to_string(moment.count()) +
                              " us: " + outcome.err;
    // Leftovers are checked only if the process really ended by SIGTERM; one that ended by itself
    // reports no such signal.
    if (!fs::exists(folder / "s")) {
      // A caught signal takes the hidden folder with it.
      if (signal == SIGTERM && outcome.signal == SIGTERM) {
        for (const std::string& name : folder.names()) ADD_FAILURE() << shown << "left " << name;
      }
      continue;
    }
    ++complete;
    // Asking for the missing shards makes the merge check this one. The answer 0/2 means it was
    // accepted as shard 1 of 2.
    const Outcome missing = run({"merge", "--missing", folder / "s"});
    EXPECT_EQ(missing.status, 0) << shown << missing.err;
    EXPECT_EQ(missing.out, "0/2\n") << shown;
    EXPECT_EQ(packageFiles(folder / "s"), packageFiles(timing / "s")) << shown;
  }
  // The tally is printed and not asserted: where the random moments fall decides it, so any split
  // between whole and absent passes.
  std::printf("of %d shards ended at random moments, %d were whole and %d absent\n", kTrials,
              complete, kTrials - complete);
}

// The first cases give no --package and are still refused for their K/N, so the form of the part
// is judged before what else the command lacks.
TEST(TavrinSimShard, RefusesWhatAShardCannotBe) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--shard 4/4", "--shard needs a part K from 0 to N-1 = 3, not '4/4'"},
      {"--shard 0/0", "--shard needs a count of parts N between 1 and 1048576, not '0/0'"},
      {"--shard 1/2000000", "--shard needs a count of parts N between 1 and 1048576"},
      {"--shard 1", "--shard needs K/N, part K (from 0) of N (such as 0/4), not '1'"},
      {"--shard -1/4", "--shard needs K/N"},
      {"--shard 1/4 --package P --runs R", "--shard writes only its package; give --runs to"},
      {"--shard 1/4 --package P --plot P.svg", "give --plot to 'tavrin-sim merge'"},
      {"--shard 1/4 --seeds 0:9", "--shard needs --package, the folder it writes"},
      {"--shard 1/4 --package P --percent 0",
       "--shard needs the sweep's seeds (--seeds, --seed or --replicates)"},
      {"--shard 5/12 --seeds 0:9 --package P",
       "--shard 5/12 splits a sweep of 10 runs into more shards than it has runs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Folder folder;
    std::vector<std::string> args = split(c.args);
    // Fills in what a case leaves out, so that the message under test is the one that appears:
    // "--shard 4/4" becomes "--shard 4/4 --percent 0 --seeds 0:99".
    if (std::find(args.begin(), args.end(), "--percent") == args.end())
      args = args + split("--percent 0");
    // Looks at the case's own text, since args has been given a --percent by now. A case that
    // names --percent itself gets no seeds: that is the one testing their absence.
    if (std::find(args.begin(), args.end(), "--seeds") == args.end() &&
        std::string(c.args).find("--percent") == std::string::npos)
      args = args + split("--seeds 0:99");
    // The placeholders become paths in the case's folder, so an empty folder afterwards shows that
    // nothing was written.
    for (std::string& a : args)
      if (a == "P" || a == "R" || a == "P.svg") a = folder / a;
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_TRUE(folder.names().empty());
  }
}

// A design's shards merge with its own alone: not with another design's of the same settings
// in other rows, nor with the grid of those settings; and they need seeds the shards share.
TEST(TavrinSimShard, ADesignsShardsMergeWithTheirDesignsAlone) {
  // Both tables use the percentages 0 and 40 and the populations 50 and 100, and differ in the
  // third row alone. With 10 seeds a row, shard 0/2 holds runs 0 to 14, the same in both designs,
  // so the merge cannot tell them apart by that shard's runs.
  const Folder folder;
  writeWhole(folder / "d.csv", "percent,population\n0,50\n40,100\n0,100\n");
  writeWhole(folder / "e.csv", "percent,population\n0,50\n40,100\n40,50\n");
  const auto shard = [&](const std::string& name, const std::vector<std::string>& sweep,
                         const char* part) {
    const Outcome o = run(sweep + split("--seeds 0:9 --quiet --shard") +
                          std::vector<std::string>{part, "--package", folder / name});
    EXPECT_EQ(o.status, 0) << o.err;
    return folder / name;
  };
  const std::string d0 = shard("d0", {"--design", folder / "d.csv"}, "0/2");
  const std::string d1 = shard("d1", {"--design", folder / "d.csv"}, "1/2");
  const std::string e1 = shard("e1", {"--design", folder / "e.csv"}, "1/2");
  // The full grid of the same settings: 4 conditions, where each design has 3 rows.
  const std::string g1 = shard("g1", split("--percent 0,40 --population 50,100"), "1/2");
  // The control: the design's own two shards do merge, in reverse order too, so the refusals below
  // come from the other shard and not from designs as such.
  EXPECT_EQ(run({"merge", d1, d0}).status, 0);
  const struct {
    std::string other, message;
  } cases[] = {
      {e1, "is of another design of the same settings: the rows of its table differ"},
      {g1,
       "is of another sweep: 'tavrin-sim --percent 0,40 --population 50,100 --seeds 0:9', "
       "not 'tavrin-sim --design tavrin-design-p0_40-population50_100-seeds0-9.csv"},
  };
  for (const auto& c : cases) {
    const Outcome o = run({"merge", d0, c.other, "--package", folder / "merged"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("shard 1/2 in '" + c.other + "' does not belong with shard 0/2 in '" + d0 +
                         "': it " + c.message),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(folder / "merged"));
  }
  // A descriptor whose design's table is not its conditions' own.
  const struct {
    // Each edit changes the entry of the design's table, the first resource. With either column
    // gone, two rows of d.csv read the same in the other, such as 0,50 and 0,100 by percent alone.
    const char* what;
    void (*edit)(sweep::Json&);
    const char* message;
  } edits[] = {
      {"another hash",
       [](sweep::Json& d) { d["resources"][0]["hash"] = "sha256:" + std::string(64, 'a'); },
       "that is not the table of its conditions"},
      {"a column less", [](sweep::Json& d) { d["resources"][0]["schema"]["fields"].erase(1); },
       "rows that differ in a setting outside its columns"},
      {"a column of no setting",
       [](sweep::Json& d) { d["resources"][0]["schema"]["fields"][1]["name"] = "colour"; },
       "a column 'colour' that is no setting of the model"},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    const std::string copy = folder / "edited";
    // The folder is used again for each edit, and fs::copy fails on a file that already exists, so
    // the last copy goes first. On the first pass there is nothing to remove, which is no error.
    fs::remove_all(copy);
    fs::copy(d1, copy);
    editDescriptor(copy, e.edit);
    const Outcome o = run({"merge", d0, copy});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("'" + copy + "/datapackage.json' "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(e.message), std::string::npos) << o.err;
  }
  // Neither the command nor d.csv gives seeds. The message is compared whole, as it must name
  // every way to give them, the design's seeds column included.
  const Outcome unseeded =
      run({"--design", folder / "d.csv", "--shard", "0/2", "--package", folder / "p"});
  EXPECT_EQ(unseeded.status, 2);
  EXPECT_EQ(unseeded.err,
            "tavrin-sim: --shard needs the sweep's seeds (--seeds, --seed, --replicates or the "
            "design's seeds column): each shard would take another from the clock\n");
  EXPECT_FALSE(fs::exists(folder / "p"));
}

}  // namespace

// tavrin-sim where the machine fails it, run as the real executable: a merge killed at any
// moment, a disk that fills, two runs writing one package, a limit on memory. Every output
// is whole or absent, and every failure is said in one line naming what failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sweep/json.h"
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

void expectOneLineNaming(const Outcome& o, const std::string& name, const std::string& shown) {
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << shown << o.err;
  EXPECT_EQ(o.err.rfind("tavrin-sim: ", 0), 0u) << shown << o.err;
  EXPECT_NE(o.err.find("'" + name), std::string::npos) << shown << o.err;
}

// Shards of a sweep, made once; each test merges them.
void makeShards(const Folder& folder, const std::vector<std::string>& sweep, int count) {
  for (int k = 0; k < count; ++k) {
    const Outcome o = run(
        sweep + std::vector<std::string>{"--shard", std::to_string(k) + "/" + std::to_string(count),
                                         "--package", folder / ("s" + std::to_string(k))});
    ASSERT_EQ(o.status, 0) << o.err;
  }
}

// A merge killed or stopped at any moment leaves each of its outputs whole (the bytes a
// merge that ran to its end writes) or absent, and a package that is there reads back.
TEST(TavrinSimMerge, EndedAtAnyMomentLeavesEachOutputWholeOrAbsent) {
  const Folder shards;
  makeShards(shards, split("--percent 0:99:11 --seeds 0:1999 --reach 0.9 --quiet --threads 2"), 2);
  const auto mergeInto = [&](const Folder& to) {
    return std::vector<std::string>{"merge",         shards / "s0", shards / "s1",   "--runs",
                                    to / "runs.csv", "--plot",      to / "plot.svg", "--package",
                                    to / "pkg",      "--quiet",     "--threads",     "2"};
  };
  const Folder timing;
  const auto started = std::chrono::steady_clock::now();
  const Outcome whole = run(mergeInto(timing));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto duration = std::chrono::steady_clock::now() - started;
  const std::map<std::string, std::string> wholePackage = packageFiles(timing / "pkg");
  std::mt19937 random(std::random_device{}());
  std::map<std::string, int> present;
  for (int trial = 0; trial < 12; ++trial) {
    const int signal = trial % 3 ? SIGKILL : SIGTERM;
    const Folder folder;
    const auto moment = std::chrono::duration_cast<std::chrono::microseconds>(
        duration * std::uniform_real_distribution<double>(0, 1.3)(random));
    const tool_process::Child child = tool_process::start(mergeInto(folder));
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(moment);  // the moment of the interruption is the point here
    kill(child.pid, signal);
    const Outcome outcome = tool_process::finish(child);
    const std::string shown = "trial " + std::to_string(trial) + " signal " +
                              std::to_string(signal) + " after " + std::to_string(moment.count()) +
                              " us: " + outcome.err;
    for (const char* file : {"runs.csv", "plot.svg"}) {
      if (!fs::exists(folder / file)) continue;
      ++present[file];
      EXPECT_EQ(readWhole(folder / file), readWhole(timing / file)) << shown << file;
    }
    if (fs::exists(folder / "pkg")) {
      ++present["pkg"];
      EXPECT_EQ(packageFiles(folder / "pkg"), wholePackage) << shown;
      const Outcome again = run({"merge", folder / "pkg", "--quiet"});
      EXPECT_EQ(again.status, 0) << shown << again.err;
    }
    // A caught signal takes every temporary file with it.
    if (outcome.signal == SIGTERM) {
      for (const std::string& name : folder.names()) EXPECT_NE(name[0], '.') << shown << name;
    }
  }
  std::printf(
      "of 12 merges ended at random moments: runs table whole in %d, plot in %d, package "
      "in %d; absent in the rest\n",
      present["runs.csv"], present["plot.svg"], present["pkg"]);
}

// Two runs writing one --package at once: both may run, but one package takes the place
// (renamed into it whole) and the other is refused, at its start or at its end, saying so;
// nothing hidden is left.
TEST(TavrinSimPackage, TwoRunsIntoOnePackageLeaveOneWholeAndRefuseTheOther) {
  const std::vector<std::string> sweep =
      split("--percent 0:99:11 --seeds 0:499 --reach 0.9 --quiet --threads 1");
  const Folder reference;
  ASSERT_EQ(run(sweep + std::vector<std::string>{"--package", reference / "pkg"}).status, 0);
  int atStarts = 0, atEnds = 0;
  for (int trial = 0; trial < 3; ++trial) {
    const Folder folder;
    const std::string place = folder / "pkg";
    const tool_process::Child first =
        tool_process::start(sweep + std::vector<std::string>{"--package", place});
    const tool_process::Child second =
        tool_process::start(sweep + std::vector<std::string>{"--package", place});
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(second.pid, 0);
    const Outcome a = tool_process::finish(first), b = tool_process::finish(second);
    const std::string shown = "trial " + std::to_string(trial) + ": " + a.err + " | " + b.err;
    EXPECT_EQ((a.status == 0) + (b.status == 0), 1) << shown;
    const Outcome& refused = a.status == 0 ? b : a;
    EXPECT_NE(refused.status, 0) << shown;
    expectOneLineNaming(refused, place, shown);
    const bool atStart =
        refused.err.find("needs a folder that does not exist") != std::string::npos;
    const bool atEnd = refused.err.find("another package was put there") != std::string::npos;
    EXPECT_TRUE(atStart || atEnd) << shown;
    atStarts += atStart;
    atEnds += atEnd;
    EXPECT_EQ(packageFiles(place), packageFiles(reference / "pkg")) << shown;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"pkg"}) << shown;
  }
  std::printf(
      "of 3 second runs into one package, %d were refused at their start, %d at their "
      "end\n",
      atStarts, atEnds);
}

// A small file system of its own, mounted for the test and unmounted however it ends.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    if (mount("tavrin-test", folder_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
      error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (error_.empty()) umount2(folder_.path().c_str(), MNT_DETACH);
  }
  const std::string& error() const { return error_; }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  std::vector<std::string> names() const { return folder_.names(); }

 private:
  Folder folder_;
  std::string error_;
};

// A disk that fills under each kind of output: a non-zero exit, one line naming the file or
// package that could not be written, and nothing of it left.
TEST(TavrinSimOutputs, AFullDiskEndsInOneLineAndLeavesNothingPartial) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root; this runs as uid " << geteuid();
  const Folder shards;
  const std::vector<std::string> sweep =
      split("--percent 0:99:11 --seeds 0:999 --reach 0.9 --quiet --threads 2");
  makeShards(shards, sweep, 2);
  const struct {
    const char* what;
    std::vector<std::string> args;  // DISK/ stands for the small disk
    std::string named;
  } cases[] = {
      {"a package", sweep + split("--package DISK/pkg"), "pkg"},
      {"a shard", sweep + split("--shard 0/2 --package DISK/shard"), "shard"},
      {"a merged package",
       {"merge", shards / "s0", shards / "s1", "--package", "DISK/merged"},
       "merged"},
      {"a runs table", sweep + split("--runs DISK/runs.csv"), "runs.csv"},
      {"a merge's runs table",
       {"merge", shards / "s0", shards / "s1", "--runs", "DISK/runs.csv"},
       "runs.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Smaller than any of these outputs, larger than their first bytes.
    const SmallDisk disk("256k");
    ASSERT_EQ(disk.error(), "");
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.starts_with("DISK/")) a = disk / a.substr(5);
    const Outcome o = run(args);
    EXPECT_NE(o.status, 0) << o.err;
    EXPECT_EQ(o.signal, 0);
    expectOneLineNaming(o, disk / c.named, "");
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
    EXPECT_TRUE(disk.names().empty()) << "left " << disk.names().front();
  }
}

// A program (argv[0] a path) run with stdout and stderr captured, under a limit on its
// address space when one is given, as a batch system sets one.
Outcome runProgram(const std::vector<std::string>& command, std::size_t addressSpace = 0) {
  const Folder io;
  // Everything the child needs made before the fork: it only sets its limit and streams.
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = io / "out", err = io / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (addressSpace != 0) {
      const rlimit limit{addressSpace, addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  }
  o.out = readWhole(io / "out");
  o.err = readWhole(io / "err");
  return o;
}

Outcome runLimited(const std::vector<std::string>& args, std::size_t bytes) {
  return runProgram(std::vector<std::string>{TAVRIN_SIM_EXE} + args, bytes);
}

// Each output file, and each file of a package, is flushed before it is renamed into place,
// and its folder after, so that a machine that loses power keeps the old state or the new:
// as the kernel sees the calls (strace, each descriptor shown by its path).
TEST(TavrinSimOutputs, EachFileIsFlushedRenamedIntoPlaceAndItsFolderFlushed) {
  const Folder folder;
  // LeakSanitizer cannot run under a tracer: the sanitizer build's leak check is off here.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options =
      "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  const Outcome traced = runProgram({"/usr/bin/strace",
                                     "-E",
                                     options,
                                     "-f",
                                     "-y",
                                     "-qq",
                                     "-e",
                                     "trace=fsync,fdatasync,rename,renameat,renameat2",
                                     "-o",
                                     folder / "trace",
                                     TAVRIN_SIM_EXE,
                                     "--percent",
                                     "0,50",
                                     "--seeds",
                                     "0:3",
                                     "--quiet",
                                     "--runs",
                                     folder / "runs.csv",
                                     "--plot",
                                     folder / "plot.svg",
                                     "--package",
                                     folder / "pkg"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  // "PID call(ARGS) = RESULT" lines: the call and the paths in its arguments.
  struct Call {
    std::string name;
    std::vector<std::string> paths;
  };
  std::vector<Call> calls;
  std::istringstream lines(readWhole(folder / "trace"));
  for (std::string line; std::getline(lines, line);) {
    // The PID is padded to a width: the call starts after the spaces that follow it.
    const std::size_t name = line.find_first_not_of(' ', line.find(' ')), open = line.find('(');
    if (name == std::string::npos || open == std::string::npos || open < name) continue;
    Call call{line.substr(name, open - name), {}};
    // Paths are quoted ("…") in a rename, and in <…> after a descriptor.
    for (std::size_t at = open; at < line.size();) {
      const std::size_t start = line.find_first_of("\"<", at);
      if (start == std::string::npos) break;
      const std::size_t end = line.find(line[start] == '"' ? '"' : '>', start + 1);
      if (end == std::string::npos) break;
      call.paths.push_back(
          fs::absolute(line.substr(start + 1, end - start - 1)).lexically_normal());
      at = end + 1;
    }
    if (call.name.starts_with("rename") && call.paths.size() >= 2)
      call.paths.erase(call.paths.begin(), call.paths.end() - 2);  // renameat's folders
    calls.push_back(call);
  }
  std::map<std::string, bool> placed;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].name.starts_with("rename")) continue;
    ASSERT_EQ(calls[i].paths.size(), 2u) << calls[i].name;
    const std::string& from = calls[i].paths[0];
    const std::string& to = calls[i].paths[1];
    placed[fs::path(to).filename()] = true;
    bool flushed = false, folderFlushed = false;
    for (std::size_t k = 0; k < i; ++k)
      flushed |=
          calls[k].name.find("sync") != std::string::npos && calls[k].paths == std::vector{from};
    // Before anything else is renamed: the rename is on disk before the next one is made.
    for (std::size_t k = i + 1;
         k < calls.size() && !folderFlushed && !calls[k].name.starts_with("rename"); ++k)
      folderFlushed |= calls[k].name == "fsync" &&
                       calls[k].paths == std::vector{fs::path(to).parent_path().string()};
    EXPECT_TRUE(flushed) << from << " was renamed to " << to << " unflushed";
    EXPECT_TRUE(folderFlushed) << "the folder of " << to << " was not flushed after the rename";
  }
  // The plain outputs, each of the package's files and the package itself.
  for (const char* name : {"runs.csv", "plot.svg", "datapackage.json", "pkg"})
    EXPECT_TRUE(placed[name]) << name << " was not renamed into place";
  EXPECT_GE(placed.size(), 10u);
}

// Under any limit, a sweep of each kind and a merge either run to their end or are refused
// before they start, with the memory they need; none is stopped half way. The sweep's runs
// take 26 MB at once, and the program its own besides.
TEST(TavrinSimModel, UnderALimitOnMemoryASweepRunsWholeOrIsRefusedWithItsFigure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, past any such limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, past any such limit";
#endif
#endif
  const std::vector<std::string> sweep = split(
      "--percent 50 --cut 1 --population 2 --genes 1 --generations 100 --seeds 0:65535 "
      "--quiet --threads 2");
  const Folder shard;
  ASSERT_EQ(
      run(sweep + std::vector<std::string>{"--shard", "0/1", "--package", shard / "s"}).status, 0);
  const struct {
    const char* what;
    std::vector<std::string> args;  // OUT/ stands for the case's folder
  } cases[] = {
      {"a sweep", sweep},
      {"a sweep with its runs table", sweep + split("--runs OUT/runs.csv")},
      {"a sweep into a package", sweep + split("--package OUT/pkg")},
      {"a shard", sweep + split("--shard 1/3 --package OUT/shard")},
      // A shard holds a condition's runs of its own part alone.
      {"a small shard", sweep + split("--shard 5/64 --package OUT/shard")},
      {"a merge", {"merge", shard / "s", "--package", "OUT/merged", "--threads", "1", "--quiet"}},
  };
  std::map<std::string, std::size_t> lowestRun;
  for (const auto& c : cases) {
    int refused = 0, ran = 0;
    // Closer together where the figure lies.
    for (const std::size_t megabytes : {64, 128, 160, 176, 192, 200, 208, 216, 224, 256, 320}) {
      const std::string shown =
          std::string(c.what) + " under " + std::to_string(megabytes) + " MB: ";
      const Folder out;
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a.starts_with("OUT/")) a = out / a.substr(4);
      const Outcome o = runLimited(args, megabytes << 20);
      EXPECT_EQ(o.signal, 0) << shown << o.err;
      if (o.status == 0) {
        if (ran++ == 0) lowestRun[c.what] = megabytes;
        continue;
      }
      ++refused;
      EXPECT_EQ(o.status, 2) << shown << o.err;
      EXPECT_EQ(o.err.rfind("tavrin-sim: this sweep would need ", 0), 0u) << shown << o.err;
      // The figure of what it would hold: the conditions, or a condition's runs.
      const bool figure =
          o.err.find(" MB of memory at once (1 conditions)") != std::string::npos ||
          o.err.find(" runs of 100 generations in a condition, on ") != std::string::npos;
      EXPECT_TRUE(figure) << shown << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << shown << o.err;
      EXPECT_TRUE(out.names().empty()) << shown << out.names().front();
      // Refused at a limit, it is refused at every lower one too: it ran at none so far.
      EXPECT_EQ(ran, 0) << shown;
    }
    // The limits cross the figure: it is refused under the lowest and runs under the highest.
    EXPECT_GT(refused, 0) << c.what;
    EXPECT_GT(ran, 0) << c.what;
  }
  // A shard's part of the sweep fits where the whole sweep does not.
  EXPECT_LT(lowestRun["a small shard"], lowestRun["a sweep"]);
}

}  // namespace
